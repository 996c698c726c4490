#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_state.h"
#include "core/settings/settings_store.h"

namespace qm::app {

CommandResult popup_placing_monitor(Call& call) {
  QM_ASSIGN_OR_RETURN(const core::PlacingPart part, call.required("window", read_placing_part));
  QM_ASSIGN_OR_RETURN(const MonitorChoice monitor, call.required("monitor", read_monitor_choice));
  QM_ASSIGN_OR_RETURN(const std::optional<SavedMonitor> fixed, call.optional("fixedMonitor", read_saved_monitor));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, true));
  PopupState& popup = *change.popup;
  core::PlacingSession& s = change.session;
  const core::MonitorSelection selection{monitor, fixed};
  if (part == core::PlacingPart::Queue) {
    if (!s.queue_part) return std::unexpected(std::string(kNoQueuePart));
    if (s.queue_at_popup) return std::unexpected(std::string("the queue window goes with the popup"));
    s.queue_monitor = selection;
    const AppSettings settings = placing_settings(popup);
    QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, queue_rect_for_choice(popup, settings, s));
    s.queue_home = s.queue_shown = rect;
    s.queue_monitor_changed = true;
    s.queue_moved_last = true;
  } else {
    s.popup_monitor = selection;
    QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, popup_rect_for_mode(popup, s));
    s.popup_home = s.popup_shown = rect;
    s.popup_monitor_changed = true;
    s.popup_marked_moved = true;
    s.queue_moved_last = false;
    QM_TRY(core::refit_queue_rects(change.screen, s));
  }
  finish_placing_choice(change);
  return nullptr;
}

}  // namespace qm::app
