#include <fmt/format.h>

#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/placing_geometry.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// Replaces the remembered record when the session is still the one of `generation`.
template <typename Member, typename Value>
void keep_if_current(PopupRecord& popup, std::uint64_t generation, Member member, Value value) {
  std::lock_guard lock(popup.placing.session_lock);
  if (popup.placing.session && popup.placing.session->generation == generation)
    (*popup.placing.session).*member = std::move(value);
}

}  // namespace

core::PlacedMonitor placed_monitor(const platform::MonitorIdentity& monitor, std::uint32_t dpi) {
  return {monitor.id, monitor.device_name, monitor.work_area, dpi};
}

std::expected<CustomPopupPosition, std::string> identify_popup_monitor(const PopupRecord& popup, std::uint64_t window) {
  if (!popup.styles || !popup.screen) return std::unexpected(std::string("could not identify the popup's monitor"));
  auto rect = popup.styles->window_rect(window);
  if (!rect) return std::unexpected(fmt::format("{:#x} is not a window", window));
  auto monitor = popup.screen->monitor_identity_of_window(window);
  if (!monitor) return std::unexpected(std::string("could not identify the popup's monitor"));
  auto context = popup.screen->monitor_for_window(window);
  return core::position_on_monitor(placed_monitor(*monitor, context ? context->dpi : core::kUnscaledDpi), rect->x,
                                   rect->y);
}

void remember_popup_place(PopupRecord& popup) {
  auto session = placing_snapshot(popup);
  if (!session) return;
  if (session->popup_place != Placement::Custom || !(session->popup_moved_freely || session->changed) ||
      !core::same_origin(session->popup_shown, session->popup_home))
    return;
  const auto window = popup_hwnd(popup);
  if (!window) return;
  auto place = identify_popup_monitor(popup, *window);
  if (!place) return;
  keep_if_current(popup, session->generation, &core::PlacingSession::remembered_popup_place, std::optional(*place));
}

void remember_queue_place(PopupRecord& popup) {
  auto session = placing_snapshot(popup);
  if (!session) return;
  if (!session->queue_part || session->queue_at_popup || !session->queue_moved ||
      session->queue_own_placement != Placement::Custom || !core::same_origin(session->queue_home, session->queue_shown))
    return;
  const auto window = queue_window_hwnd(popup);
  if (!window || !popup.screen) return;
  auto rect = window_rect_on_monitor(popup, *window);
  auto monitor = popup.screen->monitor_identity_of_window(*window);
  auto context = popup.screen->monitor_of_rect(session->queue_shown);
  if (!rect || !monitor || !context) return;
  keep_if_current(popup, session->generation, &core::PlacingSession::remembered_queue_place,
                  std::optional(core::queue_own_place(placed_monitor(*monitor, context->dpi), *rect,
                                                      session->popup_shown, session->popup_place)));
}

}  // namespace qm::app
