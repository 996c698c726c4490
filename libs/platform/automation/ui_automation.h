#pragma once

#include <cstdint>
#include <expected>
#include <optional>

namespace qm::os {
class Automation;
struct AutomationCondition;
}  // namespace qm::os

namespace qm::platform {

// What `find_first_element` answers when the search found nothing: a code of its own, distinct
// from the errors of the call.
inline constexpr std::int32_t kNothingFound = static_cast<std::int32_t>(0x80070490u);
// UI Automation's time-out: every search ends at once when a call answers it.
inline constexpr std::int32_t kAutomationTimeout = static_cast<std::int32_t>(0x80131505u);

// An automation object, released when it goes.
class UiAutomation {
 public:
  UiAutomation(os::Automation& automation, std::uint64_t object) : automation_(automation), object_(object) {}
  ~UiAutomation();
  UiAutomation(const UiAutomation&) = delete;
  UiAutomation& operator=(const UiAutomation&) = delete;
  // The moved-from object releases nothing.
  UiAutomation(UiAutomation&& other) noexcept : automation_(other.automation_), object_(other.object_) {
    other.object_ = 0;
  }

  os::Automation& calls() const { return automation_; }
  std::uint64_t object() const { return object_; }

 private:
  os::Automation& automation_;
  std::uint64_t object_;
};

// The automation object in process (the newer class first, the first version when that fails)
// with both time-outs set to `timeout_ms` where the object allows it; none when neither class
// could be created. The calling thread must have COM.
std::optional<UiAutomation> create_ui_automation(os::Automation& automation, std::uint32_t timeout_ms);

std::expected<std::uint64_t, std::int32_t> find_first_element(const UiAutomation& automation, std::uint64_t element,
                                                              std::uint32_t scope,
                                                              const os::AutomationCondition& condition);
std::expected<bool, std::int32_t> compare_elements(const UiAutomation& automation, std::uint64_t a, std::uint64_t b);

}  // namespace qm::platform
