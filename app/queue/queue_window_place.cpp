#include "app/queue/queue_window_place.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/queue/queue_window_card.h"
#include "app/windows/popup/popup_placement.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/placing_geometry.h"
#include "core/placement/queue_placement.h"
#include "core/settings/app_settings.h"
#include "platform/screen/screen_monitors.h"
#include "platform/screen/tray_anchor.h"
#include "platform/window/window_style.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

using core::MonitorContext;
using core::QueuePlaceCase;
using core::ScreenRect;

std::uint32_t dpi_of(const MonitorContext& monitor) { return monitor.dpi == 0 ? core::kUnscaledDpi : monitor.dpi; }

// A popup rectangle without its invisible frame, and the monitor it stands on.
struct PopupPlace {
  ScreenRect visible;
  MonitorContext monitor;
};

std::optional<PopupPlace> visible_popup_place(const PopupRecord& popup) {
  const auto window = popup_hwnd(popup);
  if (!window || !popup.styles || !popup.screen || !popup.styles->window_visible(*window)) return std::nullopt;
  const auto rect = popup.styles->window_rect(*window);
  if (!rect || rect->width < 1 || rect->height < 1) return std::nullopt;
  auto monitor = popup.screen->monitor_for_window(*window);
  if (!monitor) return std::nullopt;
  return PopupPlace{core::without_insets(*rect, popup_frame_insets(popup)), *monitor};
}

bool program_window(const PopupRecord& popup, std::uint64_t window) {
  if (!popup.app) return false;
  for (std::string_view label : {"popup", "settings", "notice", "queue"})
    if (popup.app->window_handle(label) == window) return true;
  return false;
}

// Where the popup would open now, by the settings; none for the places that depend on where it
// is opened from (the cursor, the caret).
std::optional<PopupPlace> would_be_popup_place(const PopupRecord& popup, const AppSettings& settings) {
  if (settings.popup_placement == Placement::Cursor || settings.popup_placement == Placement::Focus) return std::nullopt;
  auto anchor = foreground_window(popup);
  if (!anchor || program_window(popup, *anchor)) anchor = popup.paste_target.get();
  PlacementRequest request;
  if (settings.popup_placement == Placement::Custom) {
    request.kind = PlacementRequest::Kind::Custom;
    request.position = settings.custom_position;
  } else {
    request.placement = settings.popup_placement;
  }
  const core::FrameInsets insets = popup_frame_insets(popup);
  auto placed = popup_rect_for_placement(popup, popup_placement_inputs(settings), request, anchor, insets);
  if (!placed) return std::nullopt;
  return PopupPlace{core::without_insets(placed->rect, insets), placed->monitor};
}

// The card is as wide as the popup beside it (on the target's DPI), or as the popup would be.
std::int32_t card_width(const PopupRecord& popup, const std::optional<PopupPlace>& shown_popup,
                        const std::optional<ScreenRect>& would_be, const MonitorContext& target,
                        const AppSettings& settings) {
  std::int64_t base = 0;
  if (shown_popup) {
    base = shown_popup->visible.width;
    if (dpi_of(shown_popup->monitor) != dpi_of(target))
      base = core::round_length(static_cast<double>(base) * dpi_of(target) / dpi_of(shown_popup->monitor));
  } else if (would_be) {
    base = would_be->width;
  } else {
    base = core::would_be_popup_width(target.work_area.width, dpi_of(target), settings.popup_width,
                                      popup_frame_insets(popup));
  }
  return core::queue_window_width(base, target.work_area.width, dpi_of(target));
}

struct OwnMonitor {
  MonitorContext monitor;
  bool remember = false;  // the choice depends on the moment (the window in front, the cursor)
};

// The own placement's monitor: the popup's rules over the own settings.
std::expected<OwnMonitor, PlatformError> own_monitor(const PopupRecord& popup, const AppSettings& settings,
                                                     std::optional<std::uint64_t> foreground) {
  const PlacementInputs inputs{settings.queue_own_monitor, settings.queue_own_fixed_monitor,
                               settings.queue_own_placement, settings.queue_own_position};
  PlacementRequest request;
  if (settings.queue_own_placement == Placement::Custom) {
    request.kind = PlacementRequest::Kind::Custom;
    request.position = settings.queue_own_position;
  } else if (settings.queue_own_placement == Placement::Cursor) {
    request.kind = PlacementRequest::Kind::Cursor;
  } else {
    request.placement = settings.queue_own_placement;
  }
  QM_ASSIGN_OR_RETURN(auto monitor, placement_monitor(popup, inputs, request, foreground));
  bool remember = false;
  switch (settings.queue_own_monitor) {
    case MonitorChoice::ActiveWindow:
    case MonitorChoice::Cursor: remember = true; break;
    case MonitorChoice::Fixed:
      remember = !settings.queue_own_fixed_monitor ||
                 !popup.screen->monitor_for_saved_monitor(settings.queue_own_fixed_monitor->id,
                                                          settings.queue_own_fixed_monitor->name);
      break;
    case MonitorChoice::Free: remember = !settings.queue_own_position; break;
    case MonitorChoice::Primary: break;
  }
  return OwnMonitor{monitor, remember};
}

bool covers_popup(const ScreenRect& card, const ScreenRect& popup, std::uint32_t dpi) {
  const auto overlap = core::intersect_rect(card, popup);
  const std::int32_t slack = core::scale_dip(2, dpi);
  return overlap && overlap->width > slack && overlap->height > slack;
}

std::optional<MonitorContext> remembered(QueueWindowRecord& queue, std::optional<QueuePlaceMemo> QueueWindowRecord::*memo,
                                         QueueWindowMode mode, std::uint64_t rows, QueuePlacement placement) {
  std::lock_guard lock(queue.lock);
  const auto& kept = queue.*memo;
  if (kept && kept->mode == mode && kept->rows == rows && kept->placement == placement) return kept->monitor;
  return std::nullopt;
}

void remember(QueueWindowRecord& queue, std::optional<QueuePlaceMemo> QueueWindowRecord::*memo,
              const MonitorContext& monitor, QueueWindowMode mode, std::uint64_t rows, QueuePlacement placement) {
  std::lock_guard lock(queue.lock);
  queue.*memo = QueuePlaceMemo{monitor, mode, rows, placement};
}

}  // namespace

std::optional<ScreenRect> place_queue_window(PopupRecord& popup, const AppSettings& settings, QueueWindowMode mode,
                                             std::uint64_t visible_rows, double height_dip) {
  if (!popup.queue || !popup.screen || !popup.styles) return std::nullopt;
  QueueWindowRecord& queue = *popup.queue;
  const std::optional<PopupPlace> shown_popup = visible_popup_place(popup);
  const std::optional<PopupPlace> open_popup = mode == QueueWindowMode::OpenInPopup ? shown_popup : std::nullopt;
  const core::FrameInsets borders = popup_frame_insets(popup);

  std::optional<QueueDraggedPlace> dragged;
  {
    std::lock_guard lock(queue.place_lock);
    dragged = queue.dragged_place;
  }
  std::optional<MonitorContext> dragged_monitor;
  if (dragged && dragged->placement == settings.queue_placement)
    dragged_monitor = popup.screen->monitor_for_saved_position(
        dragged->monitor_name, dragged->monitor_id.empty() ? std::nullopt : std::optional(dragged->monitor_id),
        dragged->work_area);
  std::optional<PopupPlace> would_be;
  if (!dragged_monitor && settings.queue_placement == QueuePlacement::Popup && mode == QueueWindowMode::Pinned)
    would_be = would_be_popup_place(popup, settings);
  const QueuePlaceCase place_case = core::choose_queue_place_case({.own_place_usable = dragged_monitor.has_value(),
                                                                   .placement = settings.queue_placement,
                                                                   .open_in_popup = mode == QueueWindowMode::OpenInPopup,
                                                                   .pinned = mode == QueueWindowMode::Pinned,
                                                                   .popup_rect = open_popup.has_value(),
                                                                   .would_be_popup_rect = would_be.has_value()});
  {
    std::lock_guard lock(queue.lock);
    if (place_case != QueuePlaceCase::TrayCorner) queue.tray_memo.reset();
    if (place_case != QueuePlaceCase::OwnPlacement) queue.own_memo.reset();
  }
  const auto height_at = [&](const MonitorContext& m) { return core::scale_dip(height_dip, dpi_of(m)); };
  const std::optional<ScreenRect> would_be_rect = would_be ? std::optional(would_be->visible) : std::nullopt;

  switch (place_case) {
    case QueuePlaceCase::OwnPlace: {
      const MonitorContext& m = *dragged_monitor;
      return core::own_place_rect(m.work_area, dpi_of(m), dragged->dip_x, dragged->dip_y,
                                  card_width(popup, shown_popup, std::nullopt, m, settings), height_at(m));
    }
    case QueuePlaceCase::OwnPlacement: {
      auto monitor = remembered(queue, &QueueWindowRecord::own_memo, mode, visible_rows, settings.queue_placement);
      if (!monitor) {
        auto found = own_monitor(popup, settings, foreground_window(popup));
        if (!found) {
          queue_window_log().warn("placing the queue window failed: {}", platform_error_text(found.error()));
          return std::nullopt;
        }
        monitor = found->monitor;
        if (found->remember)
          remember(queue, &QueueWindowRecord::own_memo, *monitor, mode, visible_rows, settings.queue_placement);
      }
      const ScreenRect rect = core::queue_own_rect(*monitor, settings.queue_own_placement, settings.queue_own_position,
                                                   settings.queue_own_hold,
                                                   card_width(popup, shown_popup, std::nullopt, *monitor, settings),
                                                   height_at(*monitor), borders);
      if (!open_popup || !covers_popup(rect, open_popup->visible, dpi_of(*monitor))) return rect;
      // It would cover the open popup: beside it instead.
      const MonitorContext& m = open_popup->monitor;
      return core::auto_beside_popup(open_popup->visible, m.work_area,
                                     card_width(popup, shown_popup, std::nullopt, m, settings), height_at(m),
                                     core::scale_dip(core::kQueueGapDip, dpi_of(m)), popup.popup_keep_clear.get());
    }
    case QueuePlaceCase::BesidePopup:
    case QueuePlaceCase::BesideWouldBePopup: {
      const bool open = place_case == QueuePlaceCase::BesidePopup;
      const PopupPlace& beside = open ? *open_popup : *would_be;
      const MonitorContext& m = beside.monitor;
      return core::place_beside_popup(settings.queue_popup_spot, beside.visible, m.work_area,
                                      card_width(popup, shown_popup, open ? std::nullopt : would_be_rect, m, settings),
                                      height_at(m), core::queue_full_card_height(settings.queue_shown, dpi_of(m)),
                                      dpi_of(m), open ? popup.popup_keep_clear.get() : std::nullopt);
    }
    case QueuePlaceCase::TrayCorner: {
      auto monitor = remembered(queue, &QueueWindowRecord::tray_memo, mode, visible_rows, settings.queue_placement);
      if (!monitor) {
        if (!popup.system) return std::nullopt;
        auto anchor = platform::tray_icon_anchor(*popup.screen, popup.system->monitors, popup.system->windows,
                                                 foreground_window(popup), std::nullopt);
        if (!anchor) {
          queue_window_log().warn("placing the queue window failed: {}", platform_error_text(anchor.error()));
          return std::nullopt;
        }
        monitor = anchor->context;
        remember(queue, &QueueWindowRecord::tray_memo, *monitor, mode, visible_rows, settings.queue_placement);
      }
      return core::queue_tray_corner_rect(monitor->work_area, dpi_of(*monitor),
                                          card_width(popup, shown_popup, std::nullopt, *monitor, settings),
                                          height_at(*monitor), borders);
    }
  }
  return std::nullopt;
}

}  // namespace qm::app
