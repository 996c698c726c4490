#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"

namespace qm::app {

CommandResult popup_placing_monitor(Call& call) {
  QM_ASSIGN_OR_RETURN(const core::PlacingPart part, call.required("window", read_placing_part));
  QM_ASSIGN_OR_RETURN(const MonitorChoice monitor, call.required("monitor", read_monitor_choice));
  QM_ASSIGN_OR_RETURN(const std::optional<SavedMonitor> fixed, call.optional("fixedMonitor", read_saved_monitor));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, true));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  const core::MonitorSelection selection{monitor, fixed};
  if (part == core::PlacingPart::Queue) {
    QM_TRY(queue_stands_on_its_own(s));
    s.queue_monitor = selection;
    QM_TRY(lay_queue_at_its_choice(change));
    s.queue_monitor_changed = true;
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
