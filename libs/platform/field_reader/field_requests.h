#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/placement/screen_geometry.h"
#include "platform/automation/browser_page.h"
#include "platform/automation/urgent_reader.h"

namespace qm::os {
struct AutomationTextRange;
}  // namespace qm::os

namespace qm::platform {

// The quick questions field assist asks about the field that has the keyboard focus. Each runs
// as one job on the urgent reader's thread; the asker waits at most 150 ms of the desktop's clock
// per job and takes silence (no reader, a closed channel, a late or missing answer) for the
// question's "no". Askers must not be the urgent thread itself.

// Whether the focused field takes one line or several.
enum class FieldLineMode : std::uint8_t { SingleLine = 0, MultiLine = 1, Undetermined = 2 };

// A typed trigger to look for before the caret.
struct TriggerCandidate {
  std::string text;  // non-empty
  bool ignore_case = false;
  friend bool operator==(const TriggerCandidate&, const TriggerCandidate&) = default;
};

// What a scan of the candidates found.
namespace trigger_scan {
struct TriggerFound {
  TriggerCandidate candidate;
  friend bool operator==(const TriggerFound&, const TriggerFound&) = default;
};
struct PageNotBuilt {
  friend bool operator==(const PageNotBuilt&, const PageNotBuilt&) = default;
};
struct NoTrigger {
  friend bool operator==(const NoTrigger&, const NoTrigger&) = default;
};
}  // namespace trigger_scan
using TriggerScan = std::variant<trigger_scan::TriggerFound, trigger_scan::PageNotBuilt, trigger_scan::NoTrigger>;

// Why a trigger check says no (the numbers are the log's; 11 is not used).
enum class TriggerRefusal : std::uint8_t {
  NotInFront = 0,
  NoFocus = 1,
  Password = 2,
  OtherWindow = 3,
  Asleep = 4,
  NoCaret = 5,
  Selection = 6,
  TooShort = 7,
  Different = 8,
  Unreadable = 9,
  NoPlace = 10,
  NoAnswer = 12,
};
const char* trigger_refusal_name(TriggerRefusal refusal);

// The answer of a trigger check: the trigger stands before the caret (with the frame of the page
// it was typed in and its place on the screen), or why it is not offered.
namespace trigger_check {
struct Stands {
  FrameAddress frame;
  core::ScreenRect anchor;
  friend bool operator==(const Stands&, const Stands&) = default;
};
struct NotOffered {
  TriggerRefusal reason = TriggerRefusal::NoAnswer;
  friend bool operator==(const NotOffered&, const NotOffered&) = default;
};
}  // namespace trigger_check
using TriggerCheck = std::variant<trigger_check::Stands, trigger_check::NotOffered>;

// One candidate against the caret of the focused field, on the urgent thread: Stands, the page
// not built yet, or a refusal.
struct PageNotBuiltYet {
  friend bool operator==(const PageNotBuiltYet&, const PageNotBuiltYet&) = default;
};
using CandidateAnswer = std::variant<trigger_check::Stands, PageNotBuiltYet, TriggerRefusal>;

// The jobs, run on the urgent thread with its context (exposed for the benchmark and tests).
FieldLineMode read_field_for_search(AutomationContext& context, std::uint64_t window);
CandidateAnswer read_field_for_assist(AutomationContext& context, std::uint64_t window,
                                      const TriggerCandidate& candidate);
TriggerScan scan_for_triggers(AutomationContext& context, std::uint64_t window,
                              const std::vector<TriggerCandidate>& candidates);
bool check_field_selection(AutomationContext& context, std::uint64_t window);
bool check_field_still_focused(AutomationContext& context, std::uint64_t window,
                               const std::vector<std::int32_t>& runtime_id,
                               const std::optional<std::string>& page_key);

// Where the caret of an element stands: TextPattern2's caret range, else the Text pattern's one
// selected range; none without either.
std::optional<os::AutomationTextRange> caret_range(const UiAutomation& automation, std::uint64_t element);

// Whether the trigger stands right before the caret range of `element`, reading only its length
// and three code units more; Stands carries the trigger's place (the element's rectangle when the
// text shows none) and no frame yet.
CandidateAnswer trigger_before_caret(const AutomationContext& context, const os::AutomationTextRange& caret,
                                     const TriggerCandidate& candidate, std::uint64_t window,
                                     std::uint64_t element);

// The five requests, for the field-assist thread.
FieldLineMode request_field_for_search(UrgentReader& reader, std::uint64_t window);
TriggerScan request_field_for_assist(UrgentReader& reader, std::uint64_t window,
                                     std::vector<TriggerCandidate> candidates);
// With the retries: a page not built is asked again once after 250 ms; a trigger too short or
// different, again after 30, 60 and 100 ms. `meanwhile` runs once while the first job is asked
// (see ask_urgent).
TriggerCheck request_trigger_check(UrgentReader& reader, std::uint64_t window, const TriggerCandidate& candidate,
                                   const std::function<void()>& meanwhile = {});
bool request_field_text(UrgentReader& reader, std::uint64_t window);
bool request_field_still_focused(UrgentReader& reader, std::uint64_t window, std::vector<std::int32_t> runtime_id,
                                 std::optional<std::string> page_key);

}  // namespace qm::platform
