#pragma once

// What the popup's assign, unassign and undo commands share: the opening they act on, the undo
// slot and their answer.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/assignments/popup_section.h"
#include "app/windows/popup/popup_record.h"
#include "base/json/json_fwd.h"

namespace qm::app {

enum class HereOutcome : std::uint8_t { Assigned, Unassigned, Unchanged, Undone, Managed, Gone, Stale };
std::string_view here_outcome_text(HereOutcome outcome);

// The page offers undo until `until` (ms since 1970 UTC).
struct HereTicket {
  std::uint64_t token = 0;
  std::int64_t until = 0;
};

struct HereResult {
  HereOutcome outcome = HereOutcome::Gone;
  std::vector<std::string> names;
  bool saved_now = false;
  std::optional<HereTicket> undo;
  std::optional<PopupSection> here;
};

inline constexpr std::int64_t kHereTicketMs = 10'000;
inline constexpr std::int64_t kHereHonouredMs = 12'000;

// The target facts of the opening numbered `opening`, while it is the open one and its target is
// known; none for another opening, no target, or an excluded site.
std::optional<PopupTargetInfo> take_opening(PopupRecord& popup, std::uint64_t opening);

// Replaces whatever the slot held; the new record's ticket.
HereTicket make_here_undo(PopupRecord& popup, HereUndo record);
// Takes the record with this token out of the slot. A record is honoured only while
// 0 <= elapsed < 12 s on the application clock: one from the future (the clock was set back)
// is dropped as well as an old one.
std::optional<AssignmentUndoStash::Stashed> take_here_undo(PopupRecord& popup, std::uint64_t token);
// Puts a record back after a failed undo, unless the slot holds one or a newer one was made.
void put_back_here_undo(PopupRecord& popup, AssignmentUndoStash::Stashed record);

// The section after a change: a failure is logged and gives none.
std::optional<PopupSection> section_after_change(PopupRecord& popup);
// `result` answered with `outcome` and nothing changed: the section as it stands, whose failure
// fails the command.
std::expected<HereResult, std::string> answer_unchanged(PopupRecord& popup, HereResult result, HereOutcome outcome);

// {"outcome", "names", "savedNow", "undo", "here"}.
json::Json serialize_here_result(const HereResult& result);

}  // namespace qm::app
