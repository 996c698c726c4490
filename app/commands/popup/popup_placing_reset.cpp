#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/placement/popup_size.h"
#include "core/settings/app_settings.h"

namespace qm::app {

namespace {

// The popup as a first run places it: the default placement at the default size on the monitor
// it chooses.
std::expected<core::ScreenRect, std::string> default_popup_rect(const PopupRecord& popup, const core::PlacingScreen& screen,
                                                                const AppSettings& defaults,
                                                                const core::MonitorSelection& selection) {
  QM_ASSIGN_OR_RETURN(const core::ScreenRect first,
                      popup_rect_for_choice(popup, defaults, defaults.popup_placement, selection, std::nullopt,
                                            core::PopupDipSize{400, 220}));
  QM_ASSIGN_OR_RETURN(const core::PlacingMonitor monitor, screen.monitor_for_rect(first));
  const core::DipSize size = core::popup_size_on_monitor(std::nullopt, std::nullopt, monitor.work_area, monitor.dpi);
  return popup_rect_for_choice(popup, defaults, defaults.popup_placement, selection, std::nullopt,
                               core::PopupDipSize{static_cast<std::uint32_t>(size.width),
                                                  static_cast<std::uint32_t>(size.height)});
}

}  // namespace

CommandResult popup_placing_reset(Call& call) {
  QM_ASSIGN_OR_RETURN(const core::PlacingPart part, call.required("window", read_placing_part));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, true));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  const AppSettings defaults = default_settings();
  if (part == core::PlacingPart::Popup) {
    const core::PlacingSession fresh = core::new_placing_session(defaults, s.popup_shown, std::nullopt);
    QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, default_popup_rect(popup, change.screen, defaults, fresh.popup_monitor));
    s.popup_mode = fresh.popup_mode;
    s.popup_place = fresh.popup_place;
    s.fallback_is_place = fresh.fallback_is_place;
    s.popup_monitor = fresh.popup_monitor;
    s.popup_home = s.popup_shown = rect;
    s.popup_moved_freely = false;
    s.mode_changed = s.popup_marked_moved = s.popup_monitor_changed = true;
    // The default size: a size set before in the mode is no longer saved, the stored one goes.
    s.changed = false;
    s.size_reset = true;
    s.queue_moved_last = false;
  } else {
    if (!s.queue_part) return std::unexpected(std::string(kNoQueuePart));
    s.queue_at_popup = true;
    s.queue_spot = defaults.queue_popup_spot;
    s.queue_monitor = {defaults.queue_own_monitor, defaults.queue_own_fixed_monitor};
    s.queue_moved = s.queue_monitor_changed = s.queue_monitor_written = true;
  }
  QM_TRY(core::refit_queue_rects(change.screen, s));
  finish_placing_choice(change);
  return nullptr;
}

}  // namespace qm::app
