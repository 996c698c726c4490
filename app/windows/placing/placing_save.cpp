#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

constexpr std::string_view kQueueUntold = "could not tell where the queue window stands";

// What the windows say of the arrangement: the place to save, or the failure's text.
std::expected<core::SavedPlace, std::string> measure(PopupRecord& popup, const core::PlacingSession& session) {
  const AppSettings settings = placing_settings(popup);
  const auto window = popup_hwnd(popup);
  if (!window || !popup.styles || !popup.screen) return std::unexpected(std::string("popup window is missing"));
  core::PopupMeasure measured;
  QM_ASSIGN_OR_RETURN(measured.where_it_stands, identify_popup_monitor(popup, *window));
  if (!popup.screen->monitor_identity_of_window(*window))
    return std::unexpected(std::string("could not identify the popup's monitor"));
  measured.insets = popup_frame_insets(popup);
  QM_ASSIGN_OR_RETURN(auto home, placing_screen(popup).monitor_for_rect(session.popup_home));
  measured.home_monitor.work_area = home.work_area;
  measured.home_monitor.dpi = home.dpi;
  auto size = popup_size_dip(popup);
  if (!size) return std::unexpected(std::string("could not tell the popup's size"));
  measured.size = *size;
  std::optional<core::QueueMeasure> queue;
  if (session.queue_part) {
    const auto queue_window = queue_window_hwnd(popup);
    if (!queue_window) return std::unexpected(std::string(kQueueUntold));
    auto card = window_rect_on_monitor(popup, *queue_window);
    auto identity = popup.screen->monitor_identity_of_window(*queue_window);
    auto monitor = popup.screen->monitor_for_window(*queue_window);
    if (!card || !identity || !monitor) return std::unexpected(std::string(kQueueUntold));
    queue = core::QueueMeasure{*card, placed_monitor(*identity, monitor->dpi)};
    queue->monitor.work_area = monitor->work_area;
  }
  return core::build_saved_place(session, settings, measured, queue);
}

}  // namespace

std::expected<PlaceToSave, std::string> measure_place_to_save(PopupRecord& popup) {
  if (!popup.placing_active.load()) return std::unexpected(std::string("the windows are not being placed"));
  QM_ASSIGN_OR_RETURN(const core::PlacingSession session, placing_snapshot(popup));
  auto place = measure(popup, session);
  // The queue window stays as it is until the saved settings are in force.
  auto hold = std::make_shared<QueueRefreshHold>(popup);
  (void)end_queue_placing(popup);
  if (!place) {
    end_placing(popup, false);
    hide_popup(popup, false);
    return std::unexpected(place.error());
  }
  hide_popup(popup, false);
  return PlaceToSave{std::move(*place), std::move(hold)};
}

}  // namespace qm::app
