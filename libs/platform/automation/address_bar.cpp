#include "platform/automation/address_bar.h"

#include <array>
#include <expected>

#include "base/utf8.h"
#include "os/automation.h"
#include "platform/browser_window/render_widgets.h"

namespace qm::platform {

namespace {

constexpr std::array<std::string_view, 2> kChromiumAddressClasses = {"OmniboxViewViews", "AddressTextfieldView"};
constexpr std::string_view kFirefoxAddressId = "urlbar-input";

// A text property, absent when it cannot be read; the time-out is passed on, since it ends the
// whole lookup.
std::expected<std::optional<std::string>, std::int32_t> text_property(const UiAutomation& automation,
                                                                      std::uint64_t element, std::uint32_t property) {
  auto value = automation.calls().get_current_property(automation.object(), element, property);
  if (!value && value.error() == kAutomationTimeout) return std::unexpected(kAutomationTimeout);
  if (!value) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return std::nullopt;
}

bool timed_out(const auto& result) { return !result && result.error() == kAutomationTimeout; }

bool is_address_identity(BrowserFamily family, const std::optional<std::string>& class_name,
                         const std::optional<std::string>& automation_id) {
  if (family == BrowserFamily::kFirefox) return automation_id == kFirefoxAddressId;
  if (family != BrowserFamily::kChromium || !class_name) return false;
  for (std::string_view c : kChromiumAddressClasses)
    if (*class_name == c) return true;
  return false;
}

os::AutomationCondition address_bar_condition(BrowserFamily family) {
  using os::AutomationCondition;
  std::vector<AutomationCondition> identity;
  if (family == BrowserFamily::kFirefox) {
    identity.push_back(AutomationCondition::property_equals(os::kUiaAutomationIdProperty, std::string(kFirefoxAddressId)));
  } else {
    for (std::string_view c : kChromiumAddressClasses)
      identity.push_back(AutomationCondition::property_equals(os::kUiaClassNameProperty, std::string(c)));
  }
  return AutomationCondition::all_of({
      AutomationCondition::any_of({AutomationCondition::property_equals(os::kUiaControlTypeProperty, os::kUiaEditControlType),
                                   AutomationCondition::property_equals(os::kUiaControlTypeProperty,
                                                                        os::kUiaComboBoxControlType)}),
      AutomationCondition::any_of(std::move(identity)),
  });
}

template <typename T>
std::optional<T> cached_value(const os::CachedElement& element, std::uint32_t property) {
  for (const auto& [id, value] : element.cached)
    if (id == property)
      if (const T* v = std::get_if<T>(&value)) return *v;
  return std::nullopt;
}

// What searching one candidate's subtree decided: go on, or end the whole search.
enum class Step : std::uint8_t { kGoOn, kFound, kEnd };

Step search_candidate(const AddressBarSearch& search, const os::AutomationCondition& condition, std::uint64_t child,
                      std::uint64_t& found) {
  auto hit = find_first_element(search.automation, child, os::kTreeScopeSubtree, condition);
  if (!hit) return hit.error() == kAutomationTimeout ? Step::kEnd : Step::kGoOn;
  switch (confirm_address_bar(search.automation, search.root, search.family, *hit)) {
    case Confirmation::kAccept: found = *hit; return Step::kFound;
    case Confirmation::kGiveUp: return Step::kEnd;
    case Confirmation::kReject: return Step::kGoOn;
  }
  return Step::kGoOn;
}

bool skipped_child(const AddressBarSearch& search, const os::CachedElement& child, std::uint64_t came_from) {
  if (cached_value<std::int32_t>(child, os::kUiaControlTypeProperty) == os::kUiaDocumentControlType) return true;
  auto native = cached_value<std::uint64_t>(child, os::kUiaNativeWindowHandleProperty);
  if (native && *native != 0 && window_class_name(search.windows, *native) == kRenderWidgetClass) return true;
  auto same = compare_elements(search.automation, child.element, came_from);
  return same && *same;
}

}  // namespace

// A program that stopped answering makes the confirmation give up at once, so a hung browser
// costs one time-out here rather than one per read.
Confirmation confirm_address_bar(const UiAutomation& automation, std::uint64_t root, BrowserFamily family,
                                 std::uint64_t candidate) {
  const auto class_name = text_property(automation, candidate, os::kUiaClassNameProperty);
  if (!class_name) return Confirmation::kGiveUp;
  const auto automation_id = text_property(automation, candidate, os::kUiaAutomationIdProperty);
  if (!automation_id) return Confirmation::kGiveUp;
  std::uint64_t current = candidate;
  for (int level = 0;; ++level) {
    if (level == kAddressBarMaxLevels) return Confirmation::kGiveUp;
    auto parent = automation.calls().control_view_parent(automation.object(), current);
    if (timed_out(parent)) return Confirmation::kGiveUp;
    if (!parent || *parent == 0) break;
    auto is_root = compare_elements(automation, *parent, root);
    if (timed_out(is_root)) return Confirmation::kGiveUp;
    if (is_root && *is_root) break;
    auto type = automation.calls().get_current_property(automation.object(), *parent, os::kUiaControlTypeProperty);
    if (!type || !std::holds_alternative<std::int32_t>(*type)) return Confirmation::kGiveUp;
    if (std::get<std::int32_t>(*type) == os::kUiaDocumentControlType) return Confirmation::kReject;
    current = *parent;
  }
  return is_address_identity(family, *class_name, *automation_id) ? Confirmation::kAccept : Confirmation::kReject;
}

std::optional<std::uint64_t> find_address_bar_near_content(const AddressBarSearch& search,
                                                           const os::AutomationCondition& condition) {
  const os::CacheRequest cache{{os::kUiaControlTypeProperty, os::kUiaNativeWindowHandleProperty}};
  const os::AutomationCondition control_view = os::AutomationCondition::control_view();
  auto& calls = search.automation.calls();
  const std::uint64_t object = search.automation.object();
  const auto started = search.now();
  int examined = 0;
  for (std::uint64_t content : collect_render_widgets(search.windows, search.window)) {
    auto element = calls.element_from_handle(object, content);
    if (timed_out(element)) return std::nullopt;
    if (!element) continue;
    std::uint64_t current = *element;
    for (int level = 0; level < kAddressBarMaxLevels; ++level) {
      auto parent = calls.control_view_parent(object, current);
      if (timed_out(parent)) return std::nullopt;
      if (!parent || *parent == 0) break;
      if (auto is_root = compare_elements(search.automation, *parent, search.root); is_root && *is_root) break;
      auto children = calls.find_all_build_cache(object, *parent, os::kTreeScopeChildren, control_view, cache);
      if (timed_out(children)) return std::nullopt;
      if (!children) break;
      for (const os::CachedElement& child : *children) {
        if (examined >= kAddressBarMaxCandidates || search.now() - started > kAddressBarSearchLimit)
          return std::nullopt;
        if (skipped_child(search, child, current)) continue;
        ++examined;
        std::uint64_t found = 0;
        const Step step = search_candidate(search, condition, child.element, found);
        if (step == Step::kFound) return found;
        if (step == Step::kEnd) return std::nullopt;
      }
      current = *parent;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> read_address_bar(const UiAutomation& automation, const os::Windows& windows,
                                              std::uint64_t window, BrowserFamily family, SteadyNow now) {
  if (family == BrowserFamily::kOther) return std::nullopt;
  auto root = automation.calls().element_from_handle(automation.object(), window);
  if (!root) return std::nullopt;
  const os::AutomationCondition condition = address_bar_condition(family);
  auto hit = find_first_element(automation, *root, os::kTreeScopeDescendants, condition);
  if (hit) {
    switch (confirm_address_bar(automation, *root, family, *hit)) {
      case Confirmation::kAccept: return *hit;
      case Confirmation::kGiveUp: return std::nullopt;
      case Confirmation::kReject: break;  // a field of the page: search near the content
    }
  } else if (hit.error() != kNothingFound) {
    return std::nullopt;
  }
  if (family != BrowserFamily::kChromium) return std::nullopt;
  return find_address_bar_near_content({automation, windows, *root, window, family, std::move(now)}, condition);
}

std::optional<std::string> address_bar_value(const UiAutomation& automation, std::uint64_t element) {
  auto value = automation.calls().current_value(automation.object(), element);
  if (!value) return std::nullopt;
  const std::string text(trim_unicode(*value));
  if (text.empty()) return std::nullopt;
  const auto at = text.find('@');
  if (at != std::string::npos && text.find('/') > at) return std::nullopt;
  return text;
}

}  // namespace qm::platform
