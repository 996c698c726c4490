#include "platform/field_scan/field_search.h"

#include <algorithm>

#include "os/automation.h"
#include "platform/automation/cached_properties.h"
#include "platform/automation/ui_automation.h"

namespace qm::platform {
namespace {

using os::AutomationCondition;

AutomationCondition equals(std::uint32_t property, os::PropertyValue value) {
  return AutomationCondition::property_equals(property, std::move(value));
}

// Conditions are combined pairwise, in the order the search reads them.
AutomationCondition search_condition() {
  const AutomationCondition editable_combo_box = AutomationCondition::all_of(
      {AutomationCondition::all_of({AutomationCondition::all_of({equals(os::kUiaControlTypeProperty, os::kUiaComboBoxControlType),
                                                                  equals(os::kUiaIsValuePatternAvailableProperty, true)}),
                                    equals(os::kUiaValueIsReadOnlyProperty, false)}),
       equals(os::kUiaIsTextPatternAvailableProperty, true)});
  const AutomationCondition kinds = AutomationCondition::any_of(
      {AutomationCondition::any_of({equals(os::kUiaControlTypeProperty, os::kUiaEditControlType),
                                    equals(os::kUiaControlTypeProperty, os::kUiaDocumentControlType)}),
       editable_combo_box});
  AutomationCondition condition = AutomationCondition::all_of({kinds, equals(os::kUiaIsOffscreenProperty, false)});
  condition = AutomationCondition::all_of({std::move(condition), equals(os::kUiaIsEnabledProperty, true)});
  condition = AutomationCondition::all_of({std::move(condition), equals(os::kUiaIsKeyboardFocusableProperty, true)});
  // A web page's own document is the page, not a field of it.
  return AutomationCondition::all_of(
      {std::move(condition),
       AutomationCondition::not_of(equals(os::kUiaAutomationIdProperty, std::string("RootWebArea")))});
}

WindowFields failure_of(std::int32_t code) {
  return {code == os::kUiaETimeout ? WindowFields::Outcome::kTimedOut : WindowFields::Outcome::kFailed, {}};
}

}  // namespace

struct FieldSearch::Objects {
  UiAutomation automation;
  AutomationCondition condition;
  os::CacheRequest cache;
};

FieldSearch::FieldSearch(std::unique_ptr<Objects> objects) : objects_(std::move(objects)) {}
FieldSearch::~FieldSearch() = default;
FieldSearch::FieldSearch(FieldSearch&&) noexcept = default;
FieldSearch& FieldSearch::operator=(FieldSearch&&) noexcept = default;

std::optional<FieldSearch> FieldSearch::set_up(os::Automation& automation) {
  auto object = create_ui_automation(automation, kFieldSearchTimeoutMs);
  if (!object) return std::nullopt;
  os::CacheRequest cache{{os::kUiaControlTypeProperty, os::kUiaBoundingRectangleProperty, os::kUiaIsPasswordProperty,
                          os::kUiaIsValuePatternAvailableProperty, os::kUiaValueIsReadOnlyProperty,
                          os::kUiaIsTextPatternAvailableProperty}};
  return FieldSearch(std::make_unique<Objects>(Objects{std::move(*object), search_condition(), std::move(cache)}));
}

WindowFields FieldSearch::find_fields_in_window(std::uint64_t window) const {
  const UiAutomation& automation = objects_->automation;
  const auto root = automation.calls().element_from_handle(automation.object(), window);
  if (!root) return failure_of(root.error());
  if (*root == 0) return {};
  const auto found = automation.calls().find_all_build_cache(automation.object(), *root, os::kTreeScopeDescendants,
                                                             objects_->condition, objects_->cache);
  if (!found) return failure_of(found.error());

  std::vector<FoundElement> elements;
  const std::size_t looked_at = std::min(found->size(), kMaxWindowFields);
  for (std::size_t i = 0; i < looked_at; ++i) {
    const os::CachedElement& element = (*found)[i];
    // A field that will not say whether it is a password is taken for one.
    const bool password = cached_bool(element, os::kUiaIsPasswordProperty).value_or(true);
    const auto control_type = cached_int(element, os::kUiaControlTypeProperty);
    if (!control_type) continue;
    const bool combo_box = *control_type == os::kUiaComboBoxControlType;
    if (combo_box) {
      const bool typable = cached_bool(element, os::kUiaIsValuePatternAvailableProperty) == true &&
                           cached_bool(element, os::kUiaIsTextPatternAvailableProperty) == true &&
                           cached_bool(element, os::kUiaValueIsReadOnlyProperty) == false;
      if (!typable) continue;
    } else if (*control_type != os::kUiaEditControlType && *control_type != os::kUiaDocumentControlType) {
      continue;
    }
    const auto rect = cached_rect(element);
    if (!rect || rect->width <= 0 || rect->height <= 0) continue;
    elements.push_back({{rect->x, rect->y, rect->width, rect->height, password}, combo_box});
  }
  return {WindowFields::Outcome::kFound, drop_outer_combo_boxes(elements)};
}

bool FieldSearch::content_tree_ready(std::uint64_t window) const {
  const UiAutomation& automation = objects_->automation;
  const auto element = automation.calls().element_from_handle(automation.object(), window);
  if (!element || *element == 0) return true;  // nothing to judge by: not held back
  const auto child = automation.calls().control_view_first_child(automation.object(), *element);
  if (!child || *child == 0) return false;
  const auto grandchild = automation.calls().control_view_first_child(automation.object(), *child);
  return grandchild && *grandchild != 0;
}

}  // namespace qm::platform
