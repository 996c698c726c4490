#include "platform/field_reader/field_pick.h"

#include "core/field_matching/field_matching.h"
#include "os/automation.h"
#include "os/windows.h"
#include "platform/automation/cached_properties.h"
#include "platform/field_reader/described_field.h"
#include "platform/field_reader/field_text.h"

namespace qm::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kPickWait = 2000ms;
constexpr int kMaxParents = 31;
constexpr int kMaxFocusAncestors = 32;

PickReading answer(PickCode code) { return {code, 2, nullptr}; }

PickReading failed(const FocusFailure& failure) {
  return answer(failure.timed_out ? PickCode::PickRetry : PickCode::PickGone);
}

bool same_element(const UiAutomation& automation, std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return false;
  auto same = compare_elements(automation, a, b);
  return same && *same;
}

// Whether `element` is the focused element or one of its (at most 32) parents.
bool contains_focus(const UiAutomation& automation, std::uint64_t element, std::uint64_t focused) {
  std::uint64_t current = focused;
  for (int step = 0; step < kMaxFocusAncestors && current != 0; ++step) {
    auto parent = automation.calls().control_view_parent(automation.object(), current);
    if (!parent || *parent == 0) return false;
    if (same_element(automation, *parent, element)) return true;
    current = *parent;
  }
  return false;
}

// What one element of the walk says: a verdict, or nothing (go up one parent).
std::optional<PointVerdict> verdict_of(const UiAutomation& automation, const os::CachedElement& e,
                                       std::uint64_t focused, bool first_text_same_process) {
  const bool focusable = cached_bool(e, os::kUiaIsKeyboardFocusableProperty).value_or(false);
  const std::int32_t type = cached_int(e, os::kUiaControlTypeProperty).value_or(0);
  const bool value = cached_bool(e, os::kUiaIsValuePatternAvailableProperty).value_or(false);
  const bool read_only = cached_bool(e, os::kUiaValueIsReadOnlyProperty).value_or(true);
  const bool text = cached_bool(e, os::kUiaIsTextPatternAvailableProperty).value_or(false);
  const bool same = same_element(automation, e.element, focused);
  if (same) return PointVerdict::OnFocusedField;

  bool has_kind = false;
  bool editable_value = false;
  if (type == os::kUiaEditControlType || type == os::kUiaDocumentControlType) {
    has_kind = true;
  } else if (type == os::kUiaComboBoxControlType && value && !read_only && text) {
    has_kind = true;
    editable_value = true;
  } else if (type == os::kUiaComboBoxControlType) {
    editable_value = focusable && value && !read_only;
  }
  if (has_kind && focusable) {
    if (!contains_focus(automation, e.element, focused)) return PointVerdict::OtherField;
    if (editable_value) return PointVerdict::OnFocusedField;
    return first_text_same_process ? PointVerdict::SameProcessText : PointVerdict::Nothing;
  }
  if (!has_kind && focusable && editable_value)
    return contains_focus(automation, e.element, focused) ? PointVerdict::OnFocusedField : PointVerdict::OtherField;
  return std::nullopt;
}

bool point_inside(const std::optional<FieldRect>& rect, PickPoint point) {
  if (!rect) return false;
  const std::int64_t x = point.x, y = point.y;
  return rect->left <= x && x < std::int64_t{rect->left} + rect->width && rect->top <= y &&
         y < std::int64_t{rect->top} + rect->height;
}

PickReading accept(AutomationContext& context, const FocusSnapshot& snapshot, DescribedField described) {
  const std::optional<bool> has_text = read_field_text(context, snapshot, described.field.kind);
  described.field.has_text = has_text;
  if (has_text) described.field.empty = !*has_text;
  const std::uint8_t alike =
      described.anchor ? count_alike_fields(*context.automation, *described.anchor, snapshot.control_type,
                                            described.field.name, described.field.automation_id)
                       : 2;
  return {PickCode::Picked, alike, std::make_unique<FocusedField>(std::move(described.field))};
}

}  // namespace

PointVerdict classify_point(const AutomationContext& context, PickPoint point, const FocusSnapshot& snapshot,
                            std::uint32_t window_process) {
  if (!context.automation || !context.walker) return PointVerdict::Nothing;
  const UiAutomation& automation = *context.automation;
  auto first = automation.calls().element_from_point_build_cache(automation.object(), os::Point{point.x, point.y},
                                                                   os::CacheRequest{context.candidate_request});
  if (!first || first->element == 0) return PointVerdict::Nothing;
  const bool text_same_process = cached_int(*first, os::kUiaControlTypeProperty) == os::kUiaTextControlType &&
                                 cached_int(*first, os::kUiaProcessIdProperty) ==
                                     static_cast<std::int32_t>(window_process);
  os::CachedElement current = std::move(*first);
  for (int parents = 0;; ++parents) {
    if (auto verdict = verdict_of(automation, current, snapshot.element, text_same_process)) return *verdict;
    if (parents == kMaxParents) break;
    auto parent = context.walker->parent_build_cache(current.element, context.candidate_request);
    if (!parent || parent->element == 0) break;
    current = std::move(*parent);
  }
  return text_same_process ? PointVerdict::SameProcessText : PointVerdict::Nothing;
}

PickPointDecision decide_pick_point(std::optional<ControlKind> kind, bool web, bool inside, bool first_attempt,
                                    PointVerdict verdict) {
  using enum PickPointDecision;
  if (!kind) {
    switch (verdict) {
      case PointVerdict::OtherField: return Retry;
      case PointVerdict::SameProcessText: return !inside && first_attempt ? Retry : Refuse;
      case PointVerdict::OnFocusedField:
      case PointVerdict::Nothing: return Refuse;
    }
    return Refuse;
  }
  if (inside) {
    if (!web) return Accept;
    return first_attempt || verdict == PointVerdict::OtherField ? Retry : Accept;
  }
  switch (verdict) {
    case PointVerdict::OnFocusedField: return web && first_attempt ? Retry : Accept;
    case PointVerdict::OtherField: return Retry;
    case PointVerdict::Nothing: return Refuse;
    case PointVerdict::SameProcessText: return first_attempt ? Retry : Accept;
  }
  return Refuse;
}

std::uint8_t count_alike_fields(const UiAutomation& automation, std::uint64_t anchor, std::int32_t control_type,
                                const std::string& name, const std::string& automation_id) {
  using Condition = os::AutomationCondition;
  const Condition condition = Condition::all_of(
      {Condition::all_of({Condition::property_equals(os::kUiaControlTypeProperty, control_type),
                          Condition::property_equals(os::kUiaNamePropertyId, name)}),
       Condition::property_equals(os::kUiaAutomationIdProperty, automation_id)});
  auto found = automation.calls().find_all_build_cache(automation.object(), anchor, os::kTreeScopeDescendants,
                                                       condition, os::CacheRequest{});
  if (!found) return 2;
  return found->size() > 1 ? 1 : 0;
}

PickReading read_field_pick(AutomationContext& context, const PickRequest& request) {
  const os::Windows& windows = context.system.windows;
  const std::uint64_t window = request.window;
  if (!context.automation || !context.walker || window == 0) return answer(PickCode::PickGone);
  if (!windows.is_window(window)) return answer(PickCode::PickGone);
  const std::uint32_t process_id = windows.get_window_thread_process_id(window).process_id;
  if (process_id == 0 || windows.is_hung_app_window(window)) return answer(PickCode::PickGone);

  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot) return failed(snapshot.error());
  if (!element_in_window(windows, context.ancestor_request, *context.walker, *snapshot, window, process_id))
    return answer(PickCode::PickRetry);
  if (is_password_field(windows, *snapshot)) return answer(PickCode::PickPassword);
  if (page_not_built(windows, *snapshot, window)) return answer(PickCode::PickRetry);

  const std::optional<ControlKind> kind = control_kind_of(*snapshot);
  if (!kind) {
    if (!request.point) return answer(PickCode::PickNotAField);
    const PointVerdict verdict = classify_point(context, *request.point, *snapshot, process_id);
    const auto decision = decide_pick_point(std::nullopt, false, false, request.first_attempt, verdict);
    return answer(decision == PickPointDecision::Retry ? PickCode::PickRetry : PickCode::PickNotAField);
  }
  auto described = describe_focused_field(context, *snapshot, window, *kind, true);
  if (!described) return failed(described.error());
  if (!request.point) return accept(context, *snapshot, std::move(*described));

  const bool inside = point_inside(described->field_rect, *request.point);
  const bool web = *kind != ControlKind::Edit && is_web_framework(described->field.framework);
  // Inside a native field, or inside a web field on a first attempt, the point decides alone.
  const bool needs_verdict = !(inside && (!web || request.first_attempt));
  const PointVerdict verdict =
      needs_verdict ? classify_point(context, *request.point, *snapshot, process_id) : PointVerdict::Nothing;
  switch (decide_pick_point(kind, web, inside, request.first_attempt, verdict)) {
    case PickPointDecision::Accept: return accept(context, *snapshot, std::move(*described));
    case PickPointDecision::Retry: return answer(PickCode::PickRetry);
    case PickPointDecision::Refuse: return answer(PickCode::PickNotAField);
  }
  return answer(PickCode::PickNotAField);
}

std::optional<PickReading> request_field_pick(UrgentReader& reader, PickRequest request,
                                              const std::function<void()>& meanwhile) {
  return ask_urgent<PickReading>(
      reader, kPickWait, [request](AutomationContext& context) { return read_field_pick(context, request); },
      [&] {
        if (meanwhile) meanwhile();
      });
}

}  // namespace qm::platform
