#include "platform/field_reader/field_requests.h"

#include <array>
#include <limits>
#include <utility>

#include "base/ascii.h"
#include "base/log.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "core/browsers/browser_names.h"
#include "core/capture/trigger_rules.h"
#include "os/automation.h"
#include "os/desktop_clock.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/field_reader/described_field.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerWait = 150ms;
constexpr auto kNotBuiltPause = 250ms;
constexpr std::array kNotThereYetPauses = {30ms, 60ms, 100ms};
constexpr std::int64_t kEsMultiline = 0x4;
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

bool is_not_offered(const CandidateAnswer& answer, TriggerRefusal reason) {
  const auto* refusal = std::get_if<TriggerRefusal>(&answer);
  return refusal && *refusal == reason;
}

// The root of the foreground window is `window`; a null foreground counts only for a null window.
bool in_front(const os::Windows& windows, std::uint64_t window) {
  const os::Hwnd foreground = windows.get_foreground_window();
  if (foreground == 0) return window == 0;
  return windows.get_ancestor(foreground, os::kGaRoot) == window;
}

bool in_front_strict(const os::Windows& windows, std::uint64_t window) {
  return window != 0 && windows.get_foreground_window() != 0 && in_front(windows, window);
}

std::uint32_t process_of(const os::Windows& windows, std::uint64_t window) {
  return window == 0 ? 0 : windows.get_window_thread_process_id(window).process_id;
}

// The gate of the line-mode and selection jobs: the focused element of the window in front.
std::optional<FocusSnapshot> gated_focus(AutomationContext& context, std::uint64_t window) {
  if (!context.automation || !context.walker) return std::nullopt;
  const os::Windows& windows = context.system.windows;
  if (window == 0 || !windows.is_window(window)) return std::nullopt;
  const std::uint32_t process_id = process_of(windows, window);
  if (process_id == 0 || !in_front_strict(windows, window)) return std::nullopt;
  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot) return std::nullopt;
  if (!element_in_window(windows, context.ancestor_request, *context.walker, *snapshot, window, process_id))
    return std::nullopt;
  return std::move(*snapshot);
}

bool is_edit_class(std::string_view class_name) {
  const std::string lower = ascii_lower(class_name);
  return lower == "edit" || lower.starts_with("richedit") || lower.find(".edit.") != std::string::npos;
}

core::ScreenRect screen_rect(const os::Rect& rect) { return {rect.left, rect.top, rect.width(), rect.height()}; }

// The page frame a found trigger was typed in: none outside a browser.
FrameAddress frame_of_found_trigger(AutomationContext& context, std::uint64_t element, std::uint64_t window) {
  const std::optional<ProcessFacts> app = context.apps ? context.apps->app_of_window(window) : std::nullopt;
  if (!app || browser_family_of_process(app->name) == BrowserFamily::kOther) return frame_address::NoFrame{};
  return frame_address_of_field(context, element, window);
}

}  // namespace

const char* trigger_refusal_name(TriggerRefusal refusal) {
  switch (refusal) {
    case TriggerRefusal::NotInFront: return "NotInFront";
    case TriggerRefusal::NoFocus: return "NoFocus";
    case TriggerRefusal::Password: return "Password";
    case TriggerRefusal::OtherWindow: return "OtherWindow";
    case TriggerRefusal::Asleep: return "Asleep";
    case TriggerRefusal::NoCaret: return "NoCaret";
    case TriggerRefusal::Selection: return "Selection";
    case TriggerRefusal::TooShort: return "TooShort";
    case TriggerRefusal::Different: return "Different";
    case TriggerRefusal::Unreadable: return "Unreadable";
    case TriggerRefusal::NoPlace: return "NoPlace";
    case TriggerRefusal::NoAnswer: return "NoAnswer";
  }
  return "NoAnswer";
}

FieldLineMode read_field_for_search(AutomationContext& context, std::uint64_t window) {
  const std::optional<FocusSnapshot> snapshot = gated_focus(context, window);
  if (!snapshot) return FieldLineMode::Undetermined;
  const os::Windows& windows = context.system.windows;
  FieldLineMode by_class = FieldLineMode::Undetermined;
  if (snapshot->native_window) {
    auto class_name = windows.get_class_name(*snapshot->native_window);
    if (class_name && is_edit_class(*class_name)) {
      auto style = windows.get_window_long(*snapshot->native_window, os::kGwlStyle);
      by_class = style && (*style & kEsMultiline) != 0 ? FieldLineMode::MultiLine : FieldLineMode::SingleLine;
    }
  }
  switch (snapshot->control_type) {
    case os::kUiaComboBoxControlType:
      return snapshot->editable ? FieldLineMode::SingleLine : FieldLineMode::Undetermined;
    case os::kUiaDocumentControlType: return FieldLineMode::MultiLine;
    case os::kUiaEditControlType: return by_class;
    default: return FieldLineMode::Undetermined;
  }
}

std::optional<os::AutomationTextRange> caret_range(const UiAutomation& automation, std::uint64_t element) {
  if (auto caret = automation.calls().caret_range(automation.object(), element)) return *caret;
  auto selected = automation.calls().selection(automation.object(), element);
  if (!selected || selected->size() != 1) return std::nullopt;
  return selected->front();
}

CandidateAnswer trigger_before_caret(const AutomationContext& context, const os::AutomationTextRange& caret,
                                     const TriggerCandidate& candidate, std::uint64_t window,
                                     std::uint64_t element) {
  const UiAutomation& automation = *context.automation;
  os::Automation& calls = automation.calls();
  const std::u32string trigger = code_points(candidate.text);
  const std::uint64_t n = trigger.size();
  const std::uint64_t u = utf16_from_utf8(candidate.text).size();
  // n + 1 characters are moved and u + 3 code units read, both as 32-bit counts.
  if (n == 0 || u > kMaxCount - 3) return TriggerRefusal::Unreadable;

  auto order = calls.compare_endpoints(automation.object(), caret, os::TextEndpoint::kStart, caret,
                                       os::TextEndpoint::kEnd);
  if (!order) return TriggerRefusal::Unreadable;
  if (*order != 0) return TriggerRefusal::Selection;

  os::AutomationTextRange clone = caret;
  auto moved = calls.move_endpoint_by_character(automation.object(), clone, os::TextEndpoint::kStart,
                                                -static_cast<std::int32_t>(n + 1));
  if (!moved) return TriggerRefusal::Unreadable;
  const std::uint64_t back = *moved < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(*moved)) : 0;
  if (back < n) return TriggerRefusal::TooShort;

  auto text = calls.range_text(automation.object(), clone, static_cast<std::int32_t>(u + 3));
  if (!text) return TriggerRefusal::Unreadable;
  const std::u32string chars = code_points(*text);
  if (chars.size() < n) return TriggerRefusal::TooShort;
  // More than the trigger and the one character before it: a provider that read past what it
  // was given, whose text says nothing sure about what stands before the caret.
  if (chars.size() > n + 1) return TriggerRefusal::Different;
  const std::u32string_view typed = std::u32string_view(chars).substr(chars.size() - n);
  if (!trigger_equals_chars(TriggerText{candidate.text, candidate.ignore_case}, typed))
    return TriggerRefusal::Different;
  const std::optional<char32_t> before = chars.size() == n + 1 ? std::optional<char32_t>(chars.front()) : std::nullopt;
  if (!trigger_boundary_ok(candidate.text, before)) return TriggerRefusal::Different;

  if (back >= n + 1) {
    auto forward = calls.move_endpoint_by_character(automation.object(), clone, os::TextEndpoint::kStart, 1);
    if (!forward || *forward != 1) return TriggerRefusal::Unreadable;
  }

  std::optional<core::ScreenRect> anchor;
  auto rects = calls.range_rectangles(automation.object(), clone);
  if (!rects) return TriggerRefusal::Unreadable;
  if (!rects->empty()) anchor = screen_rect(rects->back());
  if (!anchor) {
    auto bounds = calls.get_current_property(automation.object(), element, os::kUiaBoundingRectangleProperty);
    if (bounds)
      if (const auto* rect = std::get_if<os::Rect>(&*bounds); rect && rect->width() >= 1 && rect->height() >= 1)
        anchor = screen_rect(*rect);
  }
  if (!anchor) return TriggerRefusal::NoPlace;
  if (!in_front(context.system.windows, window)) return TriggerRefusal::NotInFront;
  return trigger_check::Stands{frame_address::NoFrame{}, *anchor};
}

CandidateAnswer read_field_for_assist(AutomationContext& context, std::uint64_t window,
                                      const TriggerCandidate& candidate) {
  if (!context.automation || !context.walker) return TriggerRefusal::NoAnswer;
  const os::Windows& windows = context.system.windows;
  if (!in_front(windows, window) || candidate.text.empty()) return TriggerRefusal::NotInFront;
  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot) return TriggerRefusal::NoFocus;
  if (is_password_field(windows, *snapshot)) return TriggerRefusal::Password;
  const std::uint32_t process_id = windows.is_window(window) ? process_of(windows, window) : 0;
  if (!element_in_window(windows, context.ancestor_request, *context.walker, *snapshot, window, process_id))
    return TriggerRefusal::OtherWindow;
  if (page_not_built(windows, *snapshot, window)) return PageNotBuiltYet{};
  if (snapshot->rect && (snapshot->rect->width < 1 || snapshot->rect->height < 1)) return TriggerRefusal::Unreadable;
  const std::optional<os::AutomationTextRange> caret = caret_range(*context.automation, snapshot->element);
  if (!caret) return TriggerRefusal::NoCaret;
  CandidateAnswer answer = trigger_before_caret(context, *caret, candidate, window, snapshot->element);
  if (auto* stands = std::get_if<trigger_check::Stands>(&answer))
    stands->frame = frame_of_found_trigger(context, snapshot->element, window);
  return answer;
}

TriggerScan scan_for_triggers(AutomationContext& context, std::uint64_t window,
                              const std::vector<TriggerCandidate>& candidates) {
  for (const TriggerCandidate& candidate : candidates) {
    CandidateAnswer answer = read_field_for_assist(context, window, candidate);
    if (is_not_offered(answer, TriggerRefusal::TooShort) || is_not_offered(answer, TriggerRefusal::Different))
      continue;
    if (std::holds_alternative<trigger_check::Stands>(answer)) return trigger_scan::TriggerFound{candidate};
    if (std::holds_alternative<PageNotBuiltYet>(answer)) return trigger_scan::PageNotBuilt{};
    return trigger_scan::NoTrigger{};
  }
  return trigger_scan::NoTrigger{};
}

bool check_field_selection(AutomationContext& context, std::uint64_t window) {
  const std::optional<FocusSnapshot> snapshot = gated_focus(context, window);
  if (!snapshot || is_password_field(context.system.windows, *snapshot)) return false;
  const UiAutomation& automation = *context.automation;
  auto selected = automation.calls().selection(automation.object(), snapshot->element);
  if (!selected || selected->empty()) return false;
  auto text = automation.calls().range_text(automation.object(), selected->front(), 1);
  return text && !text->empty();
}

bool check_field_still_focused(AutomationContext& context, std::uint64_t window,
                               const std::vector<std::int32_t>& runtime_id,
                               const std::optional<std::string>& page_key) {
  if (!context.automation || !context.walker) return false;
  const os::Windows& windows = context.system.windows;
  if (runtime_id.empty() || !in_front_strict(windows, window)) return false;
  auto snapshot = read_focus_snapshot(*context.automation, context.focus_request);
  if (!snapshot || !control_kind_of(*snapshot) || is_password_field(windows, *snapshot)) return false;
  if (element_runtime_id(*context.automation, snapshot->element) != runtime_id) return false;
  if (page_key) {
    const std::optional<ProcessFacts> app = context.apps ? context.apps->app_of_window(window) : std::nullopt;
    if (!app) return false;
    const BrowserFamily family = browser_family_of_process(app->name);
    if (family == BrowserFamily::kOther) return false;
    const std::optional<std::string> address_key = page_of_field(context, window, family);
    if (!address_key) return false;
    if (page_key_with_frame_check(context, snapshot->element, window, address_key) != address_key) return false;
    if (*address_key != *page_key) return false;
  }
  return in_front_strict(windows, window);
}

FieldLineMode request_field_for_search(UrgentReader& reader, std::uint64_t window) {
  return ask_urgent<FieldLineMode>(reader, kAnswerWait,
                                   [window](AutomationContext& context) {
                                     return read_field_for_search(context, window);
                                   })
      .value_or(FieldLineMode::Undetermined);
}

TriggerScan request_field_for_assist(UrgentReader& reader, std::uint64_t window,
                                     std::vector<TriggerCandidate> candidates) {
  return ask_urgent<TriggerScan>(reader, kAnswerWait,
                                 [window, candidates = std::move(candidates)](AutomationContext& context) {
                                   return scan_for_triggers(context, window, candidates);
                                 })
      .value_or(trigger_scan::NoTrigger{});
}

TriggerCheck request_trigger_check(UrgentReader& reader, std::uint64_t window, const TriggerCandidate& candidate,
                                   const std::function<void()>& meanwhile) {
  auto not_offered = [](TriggerRefusal reason) -> TriggerCheck {
    field_reader_log().debug("trigger check: not offered ({})", trigger_refusal_name(reason));
    return trigger_check::NotOffered{reason};
  };
  bool paused_for_page = false;
  std::size_t pauses = 0;
  bool first = true;
  for (;;) {
    std::optional<CandidateAnswer> answer = ask_urgent<CandidateAnswer>(
        reader, kAnswerWait,
        [window, candidate](AutomationContext& context) { return read_field_for_assist(context, window, candidate); },
        [&] {
          if (std::exchange(first, false) && meanwhile) meanwhile();
        });
    if (!answer) return not_offered(TriggerRefusal::NoAnswer);
    if (auto* stands = std::get_if<trigger_check::Stands>(&*answer)) return std::move(*stands);
    if (std::holds_alternative<PageNotBuiltYet>(*answer)) {
      if (paused_for_page) return not_offered(TriggerRefusal::Asleep);
      paused_for_page = true;
      reader.sleep_for(kNotBuiltPause);
      continue;
    }
    const TriggerRefusal refusal = std::get<TriggerRefusal>(*answer);
    if (refusal != TriggerRefusal::TooShort && refusal != TriggerRefusal::Different) return not_offered(refusal);
    if (pauses == kNotThereYetPauses.size()) return not_offered(refusal);
    reader.sleep_for(kNotThereYetPauses[pauses++]);
  }
}

bool request_field_text(UrgentReader& reader, std::uint64_t window) {
  return ask_urgent<bool>(reader, kAnswerWait,
                          [window](AutomationContext& context) { return check_field_selection(context, window); })
      .value_or(false);
}

bool request_field_still_focused(UrgentReader& reader, std::uint64_t window, std::vector<std::int32_t> runtime_id,
                                 std::optional<std::string> page_key) {
  return ask_urgent<bool>(reader, kAnswerWait,
                          [window, runtime_id = std::move(runtime_id), page_key = std::move(page_key)](
                              AutomationContext& context) {
                            return check_field_still_focused(context, window, runtime_id, page_key);
                          })
      .value_or(false);
}

}  // namespace qm::platform
