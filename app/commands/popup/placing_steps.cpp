#include "app/commands/popup/placing_steps.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"

namespace qm::app {

json::Json popup_size_json(core::PopupDipSize size) { return {{"width", size.first}, {"height", size.second}}; }

std::expected<PlacingChange, std::string> placing_change(Call& call, bool keyboard_back) {
  QM_ASSIGN_OR_RETURN(std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  if (keyboard_back) placing_take_keyboard_back(*popup);
  QM_ASSIGN_OR_RETURN(core::PlacingSession session, placing_snapshot(*popup));
  core::PlacingScreen screen = placing_screen(*popup);
  core::refresh_placing_gap(screen, session);
  return PlacingChange{std::move(popup), std::move(screen), std::move(session)};
}

std::expected<void, std::string> queue_stands_on_its_own(const core::PlacingSession& s) {
  if (!s.queue_part) return std::unexpected(std::string(kNoQueuePart));
  if (s.queue_at_popup) return std::unexpected(std::string("the queue window goes with the popup"));
  return {};
}

std::expected<void, std::string> lay_queue_at_its_choice(PlacingChange& change) {
  core::PlacingSession& s = change.session;
  QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, queue_rect_for_choice(*change.popup, placing_settings(*change.popup), s));
  s.queue_home = s.queue_shown = rect;
  s.queue_moved_last = true;
  return {};
}

void finish_placing_choice(PlacingChange& change) {
  core::keep_placing_parts_apart(change.screen, change.session);
  change.popup->placing.resize_base.set({});
  (void)commit_placing_change(*change.popup, change.session);
}

std::expected<core::ScreenRect, std::string> popup_rect_for_mode(const PopupRecord& popup,
                                                                 const core::PlacingSession& s) {
  const bool by_place =
      s.popup_mode == core::PlacingMode::Place || (s.popup_mode == core::PlacingMode::Focus && s.fallback_is_place);
  const AppSettings settings = placing_settings(popup);
  // A custom place stays at its offset on the monitor the selection names.
  std::optional<CustomPopupPosition> position;
  if (by_place && s.popup_place == Placement::Custom)
    position = s.remembered_popup_place ? s.remembered_popup_place : settings.custom_position;
  return popup_rect_for_choice(popup, settings, by_place ? s.popup_place : Placement::Cursor, s.popup_monitor, position,
                               popup_size_dip(popup));
}

}  // namespace qm::app
