#include "app/commands/assignments/popup_here.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "base/log.h"

namespace qm::app {

std::string_view here_outcome_text(HereOutcome outcome) {
  switch (outcome) {
    case HereOutcome::Assigned: return "assigned";
    case HereOutcome::Unassigned: return "unassigned";
    case HereOutcome::Unchanged: return "unchanged";
    case HereOutcome::Undone: return "undone";
    case HereOutcome::Managed: return "managed";
    case HereOutcome::Gone: return "gone";
    case HereOutcome::Stale: break;
  }
  return "stale";
}

std::optional<PopupTargetInfo> take_opening(PopupRecord& popup, std::uint64_t opening) {
  std::optional<PopupTargetInfo> info;
  {
    std::lock_guard lock(popup.popup_opening.mutex);
    const PopupOpening& o = popup.popup_opening;
    if (!o.open || o.generation != opening || o.target != PopupOpening::Target::Described) return std::nullopt;
    info = o.target_info;
  }
  if (!popup.state) return std::nullopt;
  return unless_excluded(*popup.state, std::move(info));
}

HereTicket make_here_undo(PopupRecord& popup, HereUndo record) {
  const TimeMs now = popup.state->clock->now_ms();
  AssignmentUndoStash& slot = popup.assignment_undo;
  std::lock_guard lock(slot.mutex);
  const std::uint64_t token = ++slot.tokens;
  slot.stashed = AssignmentUndoStash::Stashed{token, now, nullptr, std::make_shared<const HereUndo>(std::move(record))};
  return {token, now + kHereTicketMs};
}

std::optional<AssignmentUndoStash::Stashed> take_here_undo(PopupRecord& popup, std::uint64_t token) {
  const TimeMs now = popup.state->clock->now_ms();
  AssignmentUndoStash& slot = popup.assignment_undo;
  std::lock_guard lock(slot.mutex);
  if (slot.stashed) {
    const TimeMs elapsed = now - slot.stashed->stashed_at;
    if (elapsed < 0 || elapsed >= kHereHonouredMs) slot.stashed.reset();
  }
  if (!slot.stashed || slot.stashed->token != token || !slot.stashed->here) return std::nullopt;
  return std::exchange(slot.stashed, std::nullopt);
}

void put_back_here_undo(PopupRecord& popup, AssignmentUndoStash::Stashed record) {
  AssignmentUndoStash& slot = popup.assignment_undo;
  std::lock_guard lock(slot.mutex);
  if (!slot.stashed && slot.tokens == record.token) slot.stashed = std::move(record);
}

std::optional<PopupSection> section_after_change(PopupRecord& popup) {
  auto section = build_popup_section(popup);
  if (section) return std::move(*section);
  log::get("quillmere_lib::commands::assignments")
      .warn("the popup's section could not be read after a change: {}", section.error());
  return std::nullopt;
}

std::expected<HereResult, std::string> answer_unchanged(PopupRecord& popup, HereResult result, HereOutcome outcome) {
  result.outcome = outcome;
  auto here = build_popup_section(popup);
  if (!here) return std::unexpected(here.error());
  result.here = std::move(*here);
  return result;
}

json::Json serialize_here_result(const HereResult& result) {
  json::Json out = json::Json::object();
  out["outcome"] = std::string(here_outcome_text(result.outcome));
  out["names"] = result.names;
  out["savedNow"] = result.saved_now;
  if (result.undo) out["undo"] = {{"token", result.undo->token}, {"until", result.undo->until}};
  else out["undo"] = nullptr;
  out["here"] = result.here ? serialize_popup_section(*result.here) : json::Json();
  return out;
}

}  // namespace qm::app
