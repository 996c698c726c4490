#include "app/windows/popup/popup_placement.h"

#include "app/state/app_state.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_request.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/popup_size.h"
#include "core/placement/tray_corner.h"
#include "core/placement/window_placement.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/screen/tray_anchor.h"
#include "platform/window/caret_rect.h"

namespace qm::app {

namespace {

using Unavailable = std::unexpected<PlatformError>;

AppSettings current_settings(const PopupRecord& popup) {
  return popup.state && popup.state->settings ? popup.state->settings->current_settings() : AppSettings{};
}

std::expected<core::MonitorContext, PlatformError> near_cursor(const PopupRecord& popup) {
  return popup.screen->monitor_at_cursor();
}

std::expected<core::MonitorContext, PlatformError> of_window_or_cursor(const PopupRecord& popup,
                                                                       std::optional<std::uint64_t> window) {
  if (window) {
    if (auto monitor = popup.screen->monitor_for_window(*window)) return monitor;
  }
  return near_cursor(popup);
}

}  // namespace

PlacementInputs popup_placement_inputs(const AppSettings& settings) {
  return {settings.popup_monitor, settings.fixed_monitor, settings.popup_placement, settings.custom_position};
}

std::expected<core::MonitorContext, PlatformError> monitor_for_choice(const PopupRecord& popup,
                                                                      const PlacementInputs& inputs,
                                                                      std::optional<std::uint64_t> window) {
  if (!popup.screen) return Unavailable(PlatformError::other("no monitor can be read"));
  switch (inputs.monitor) {
    case MonitorChoice::Primary:
      // No primary monitor (or one whose details cannot be read) is no error: the window's rule.
      if (auto primary = popup.screen->primary_monitor()) return primary;
      return of_window_or_cursor(popup, window);
    case MonitorChoice::Fixed:
      if (inputs.fixed_monitor) {
        if (auto fixed = popup.screen->monitor_for_saved_monitor(inputs.fixed_monitor->id, inputs.fixed_monitor->name))
          return *fixed;
      }
      return of_window_or_cursor(popup, window);
    case MonitorChoice::Cursor: return near_cursor(popup);
    case MonitorChoice::ActiveWindow:
    case MonitorChoice::Free: break;
  }
  return of_window_or_cursor(popup, window);
}

std::expected<core::MonitorContext, PlatformError> placement_monitor(const PopupRecord& popup,
                                                                     const PlacementInputs& inputs,
                                                                     const PlacementRequest& request,
                                                                     std::optional<std::uint64_t> window) {
  using Kind = PlacementRequest::Kind;
  if (!popup.screen) return Unavailable(PlatformError::other("no monitor can be read"));
  switch (request.kind) {
    case Kind::Plain: return monitor_for_choice(popup, inputs, window);
    case Kind::Cursor: return near_cursor(popup);
    case Kind::NamedMonitor: return request.monitor;
    case Kind::Custom: break;
  }
  if (!request.position || inputs.monitor != MonitorChoice::Free) return monitor_for_choice(popup, inputs, window);
  const CustomPopupPosition& at = *request.position;
  const SavedWorkArea& saved = at.work_area;
  if (auto named = popup.screen->monitor_for_saved_position(at.monitor, at.monitor_id,
                                                            {saved.x, saved.y, saved.width, saved.height}))
    return *named;
  return of_window_or_cursor(popup, window);
}

std::expected<PopupPlacement, PlatformError> popup_rect_for_placement(const PopupRecord& popup,
                                                                      const PlacementInputs& inputs,
                                                                      const PlacementRequest& request,
                                                                      std::optional<std::uint64_t> window,
                                                                      const core::FrameInsets& borders) {
  using Kind = PlacementRequest::Kind;
  auto monitor = placement_monitor(popup, inputs, request, window);
  if (!monitor) return Unavailable(monitor.error());
  const AppSettings settings = current_settings(popup);
  const auto width = request.size ? std::optional(request.size->first) : settings.popup_width;
  const auto height = request.size ? std::optional(request.size->second) : settings.popup_height;
  const core::DipSize size = core::popup_size_on_monitor(width, height, monitor->work_area, monitor->dpi);
  PopupPlacement placed{*monitor, {}, std::nullopt};
  if (request.kind == Kind::Custom && request.position) {
    placed.rect = core::place_at_custom_position(*monitor, request.position->dip_x, request.position->dip_y,
                                                 core::scale_dip(size.width, monitor->dpi),
                                                 core::scale_dip(size.height, monitor->dpi), borders);
    return placed;
  }
  Placement value = request.placement;
  if (request.kind == Kind::Cursor) value = Placement::Cursor;
  if (request.kind == Kind::Custom) value = Placement::Custom;
  if (request.kind == Kind::NamedMonitor) {
    value = Placement::Focus;
    placed.keep_clear = monitor->focus_rect;
  }
  placed.rect = core::place_window_rect(*monitor, value, size);
  return placed;
}

std::expected<PopupPlacement, PlatformError> popup_place_from_settings(const PopupRecord& popup,
                                                                       std::optional<std::uint64_t> anchor) {
  const AppSettings settings = current_settings(popup);
  PlacementInputs inputs = popup_placement_inputs(settings);
  PlacementRequest request;
  Placement placement = settings.popup_placement;
  if (placement == Placement::Focus && popup.system && popup.screen) {
    if (auto caret = platform::caret_rect_of_window(popup.system->windows, popup.accessible_caret.get(), anchor)) {
      if (auto monitor = popup.screen->monitor_of_rect(*caret)) {
        request.kind = PlacementRequest::Kind::NamedMonitor;
        request.monitor = *monitor;
        request.monitor.focus_rect = *caret;
        return popup_rect_for_placement(popup, inputs, request, anchor, popup_frame_insets(popup));
      }
    }
  }
  if (placement == Placement::Focus) {
    placement = settings.popup_focus_fallback;
    // Once a run: on a desktop whose programs tell no caret this would be every opening.
    if (anchor && !popup.told_caret_fallback.exchange(true))
      popup_log().info("the popup opens at its fallback place: the program in front shows no text cursor it can read");
  }
  if (placement == Placement::Cursor) {
    request.kind = PlacementRequest::Kind::Cursor;
  } else if (placement == Placement::Custom) {
    request.kind = PlacementRequest::Kind::Custom;
    request.position = settings.custom_position;
  } else {
    request.kind = PlacementRequest::Kind::Plain;
    request.placement = placement == Placement::Focus ? Placement::Center : placement;
  }
  return popup_rect_for_placement(popup, inputs, request, anchor, popup_frame_insets(popup));
}

std::expected<PopupPlacement, PlatformError> popup_place_near_anchor(const PopupRecord& popup,
                                                                     const PopupRequest& request) {
  if (!popup.screen || !popup.system) return Unavailable(PlatformError::other("no monitor can be read"));
  std::int32_t x = 0, y = 0;
  if (request.kind == PopupRequestKind::AtRect) {
    x = core::saturate_i32(std::int64_t{request.x} + request.width / 2);
    y = core::saturate_i32(std::int64_t{request.y} + request.height / 2);
  } else {
    auto cursor = popup.screen->cursor_position();
    if (!cursor) return Unavailable(cursor.error());
    std::tie(x, y) = *cursor;
  }
  auto monitor = popup.screen->monitor_of_rect({x, y, 0, 0});
  if (!monitor) return Unavailable(monitor.error());
  if (auto taskbar = platform::taskbar_place(popup.system->monitors))
    monitor->work_area = core::narrow_by_taskbar(monitor->work_area, taskbar->side, taskbar->rect);
  const AppSettings settings = current_settings(popup);
  const core::DipSize size =
      core::popup_size_on_monitor(settings.popup_width, settings.popup_height, monitor->work_area, monitor->dpi);
  const core::Corner corner = core::corner_of_point(monitor->work_area, x, y);
  return PopupPlacement{*monitor, core::place_in_corner(*monitor, corner, size), std::nullopt};
}

}  // namespace qm::app
