#include "app/windows/popup/popup_windows.h"

#include <algorithm>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/queue/queue_window_record.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_facts.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

std::optional<std::uint64_t> handle_of(const PopupRecord& popup, std::string_view label) {
  return popup.app ? popup.app->window_handle(label) : std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> popup_hwnd(const PopupRecord& popup) { return handle_of(popup, "popup"); }
std::optional<std::uint64_t> main_window_hwnd(const PopupRecord& popup) { return handle_of(popup, "settings"); }
std::optional<std::uint64_t> queue_window_hwnd(const PopupRecord& popup) { return handle_of(popup, "queue"); }

bool popup_visible(const PopupRecord& popup) {
  auto window = popup_hwnd(popup);
  return window && popup.styles && popup.styles->window_visible(*window);
}

core::FrameInsets popup_frame_insets(const PopupRecord& popup) {
  auto window = popup_hwnd(popup);
  if (!window || !popup.styles) return {};
  return popup.styles->window_frame_insets(*window).value_or(core::FrameInsets{});
}

std::optional<core::ScreenRect> window_rect_on_monitor(const PopupRecord& popup, std::uint64_t window) {
  if (!popup.styles || !popup.screen) return std::nullopt;
  auto rect = popup.styles->window_rect(window);
  if (!rect) return std::nullopt;
  std::optional<std::uint32_t> margin;
  if (popup.queue) {
    std::lock_guard lock(popup.queue->lock);
    margin = popup.queue->list_margin;
  }
  if (!margin) return rect;
  auto monitor = popup.screen->monitor_for_window(window);
  const std::int64_t m = core::scale_dip64(*margin, monitor ? monitor->dpi : core::kUnscaledDpi);
  return core::saturated_rect(rect->x, rect->y + m, rect->width, std::max<std::int64_t>(0, rect->height - 2 * m));
}

std::optional<core::ScreenRect> queue_window_visible_rect(const PopupRecord& popup) {
  auto queue = queue_window_hwnd(popup);
  if (!queue || !popup.styles || !popup.styles->window_visible(*queue) || !popup.queue) return std::nullopt;
  {
    std::lock_guard lock(popup.queue->lock);
    if (popup.queue->fade_out_since) return std::nullopt;
    if (popup.queue->gliding || popup.queue->fading_across) return popup.queue->last_target;
  }
  return window_rect_on_monitor(popup, *queue);
}

std::optional<std::uint64_t> foreground_window(const PopupRecord& popup) {
  if (!popup.state || !popup.state->platform || !popup.state->platform->foreground_apps) return std::nullopt;
  auto window = popup.state->platform->foreground_apps->foreground_window();
  if (window && *window == 0) return std::nullopt;
  return window;
}

std::string foreground_and_focus(const PopupRecord& popup) {
  return popup.facts ? popup.facts->foreground_and_focus() : std::string();
}

}  // namespace qm::app
