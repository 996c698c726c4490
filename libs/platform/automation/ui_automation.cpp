#include "platform/automation/ui_automation.h"

#include "os/automation.h"

namespace qm::platform {

UiAutomation::~UiAutomation() {
  if (object_ != 0) automation_.release_automation(object_);
}

std::optional<UiAutomation> create_ui_automation(os::Automation& automation, std::uint32_t timeout_ms) {
  auto object = automation.create_automation(os::AutomationClass::kCuiAutomation8);
  if (!object) object = automation.create_automation(os::AutomationClass::kCuiAutomation);
  if (!object) return std::nullopt;
  // The first version has no time-outs to set; it keeps the system's.
  (void)automation.set_connection_timeout(*object, timeout_ms);
  (void)automation.set_transaction_timeout(*object, timeout_ms);
  return std::optional<UiAutomation>(std::in_place, automation, *object);
}

std::expected<std::uint64_t, std::int32_t> find_first_element(const UiAutomation& automation, std::uint64_t element,
                                                              std::uint32_t scope,
                                                              const os::AutomationCondition& condition) {
  auto found = automation.calls().find_first(automation.object(), element, scope, condition);
  if (!found) return std::unexpected(found.error());
  if (*found == 0) return std::unexpected(kNothingFound);
  return *found;
}

std::expected<bool, std::int32_t> compare_elements(const UiAutomation& automation, std::uint64_t a, std::uint64_t b) {
  return automation.calls().compare_elements(automation.object(), a, b);
}

}  // namespace qm::platform
