#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/placement/placing_geometry.h"

namespace qm::app {

CommandResult popup_placing_queue_at_popup(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool at_popup, call.required<bool>("atPopup"));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, false));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  if (!s.queue_part) return std::unexpected(std::string(kNoQueuePart));
  if (at_popup == s.queue_at_popup) {
    (void)commit_placing_change(popup, s);
    return nullptr;
  }
  if (at_popup) {
    QM_ASSIGN_OR_RETURN(const core::PlacingMonitor monitor, change.screen.monitor_for_rect(s.popup_shown));
    const core::ScreenRect& q = s.queue_shown;
    const core::ScreenRect& p = s.popup_shown;
    const core::ScreenRect& a = monitor.work_area;
    s.queue_at_popup = true;
    if (core::intersect_rect(q, a)) {
      // It goes with the popup from where it stands: a dragged spot holding that place.
      s.queue_spot = QueueSpotDragged{core::axis_hold(q.x, q.width, p.x, p.width, a.x, a.width, monitor.dpi, 0),
                                      core::axis_hold(q.y, q.height, p.y, p.height, a.y, a.height, monitor.dpi, 1)};
    } else {
      s.queue_spot.reset();  // above the popup
      QM_TRY(core::refit_queue_rects(change.screen, s));
    }
  } else {
    // Its own place is where it stands now.
    s.queue_at_popup = false;
    s.queue_own_placement = Placement::Custom;
    s.queue_home = s.queue_shown;
    QM_TRY(core::refit_queue_rects(change.screen, s));
    core::keep_placing_parts_apart(change.screen, s);
  }
  s.queue_moved_last = true;
  s.queue_moved = true;
  if (commit_placing_change(popup, s)) remember_queue_place(popup);
  return nullptr;
}

}  // namespace qm::app
