#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"

namespace qm::app {

namespace {

// What a choice asks of the popup: its mode, its fallback when that changes, and the tile it
// moves to, if any.
struct Choice {
  core::PlacingMode mode;
  std::optional<bool> fallback_is_place;
  std::optional<Placement> tile;
};

// The table of choices; none for a choice no tile makes. `in_focus`: the popup is in focus mode.
std::optional<Choice> decide(Placement p, std::optional<Placement> f, bool in_focus) {
  using M = core::PlacingMode;
  if (p == Placement::Cursor) return f ? std::nullopt : std::optional(Choice{M::Cursor, std::nullopt, std::nullopt});
  if (core::is_anchor_tile(p)) return f ? std::nullopt : std::optional(Choice{M::Place, std::nullopt, p});
  if (p != Placement::Focus || !f || *f == Placement::Focus) return std::nullopt;
  if (*f == Placement::Cursor) return Choice{M::Focus, false, std::nullopt};
  // The first choice of focus keeps the popup where it is; in focus mode a tile moves it there.
  if (in_focus && core::is_anchor_tile(*f)) return Choice{M::Focus, true, *f};
  return Choice{M::Focus, true, std::nullopt};
}

}  // namespace

CommandResult popup_placing_choose(Call& call) {
  QM_ASSIGN_OR_RETURN(const Placement placement, call.required("placement", read_placement));
  QM_ASSIGN_OR_RETURN(const std::optional<Placement> fallback, call.optional("fallback", read_placement));
  // The choices no tile makes fail whatever the mode.
  if (!decide(placement, fallback, false) && !decide(placement, fallback, true))
    return std::unexpected(fmt::format("no tile chooses {} with {}", placement_debug_name(placement),
                                       placement_debug_name(fallback)));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, true));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  const Choice choice = *decide(placement, fallback, s.popup_mode == core::PlacingMode::Focus);
  const bool fallback_is_place = choice.fallback_is_place.value_or(s.fallback_is_place);
  if (choice.mode != s.popup_mode || fallback_is_place != s.fallback_is_place) s.mode_changed = true;
  s.popup_mode = choice.mode;
  s.fallback_is_place = fallback_is_place;
  if (choice.tile) {
    const AppSettings settings = placing_settings(popup);
    QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, popup_rect_for_choice(popup, settings, *choice.tile, s.popup_monitor,
                                                                           std::nullopt, popup_size_dip(popup)));
    s.popup_place = *choice.tile;
    s.popup_marked_moved = true;
    s.queue_moved_last = false;
    s.popup_home = s.popup_shown = rect;
    QM_TRY(core::refit_queue_rects(change.screen, s));
    finish_placing_choice(change);
    return nullptr;
  }
  (void)commit_placing_change(popup, s);
  return nullptr;
}

}  // namespace qm::app
