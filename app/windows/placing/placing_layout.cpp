#include <algorithm>
#include <vector>

#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/placing_geometry.h"
#include "core/placement/popup_size.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

using core::FrameInsets;
using core::PlacingPart;
using core::ScreenRect;

std::uint32_t dpi_at(const PopupRecord& popup, const ScreenRect& rect) {
  if (!popup.screen) return core::kUnscaledDpi;
  auto monitor = popup.screen->monitor_of_rect(rect);
  return monitor ? monitor->dpi : core::kUnscaledDpi;
}

// The queue window reaches past its card by the place list's margin at the top and the bottom.
FrameInsets queue_insets(const PopupRecord& popup, const ScreenRect& target) {
  if (!popup.queue) return {};
  std::optional<std::uint32_t> margin;
  {
    std::lock_guard lock(popup.queue->lock);
    margin = popup.queue->list_margin;
  }
  if (!margin) return {};
  const std::int32_t m = core::scale_dip(*margin, dpi_at(popup, target));
  return {0, m, 0, m};
}



// A part whose monitor went (between two steps of a drag, or since it was placed) comes back
// into the work area of the monitor nearest to it, rather than being moved where no screen is.
void keep_on_a_monitor(const PopupRecord& popup, ScreenRect& shown, ScreenRect& home) {
  if (!popup.screen) return;
  const std::vector<core::MonitorArea> monitors = popup.screen->list_monitors();
  if (monitors.empty()) return;
  for (const core::MonitorArea& m : monitors)
    if (core::intersect_rect(m.bounds, shown)) return;
  std::optional<ScreenRect> nearest;
  if (auto monitor = popup.screen->monitor_of_rect(shown)) nearest = monitor->work_area;
  const ScreenRect area = core::work_area_for_rect(monitors, shown, nearest);
  const auto within = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); };
  const bool home_was_shown = core::same_origin(home, shown);
  shown = core::saturated_rect(within(shown.x, area.x, core::right_of(area) - shown.width),
                               within(shown.y, area.y, core::bottom_of(area) - shown.height), shown.width, shown.height);
  if (home_was_shown) home = shown;
}

platform::Done move_part(PopupRecord& popup, std::uint64_t window, const ScreenRect& to, bool dpi_aware, bool same_dpi,
                         bool dragged, bool size_changed) {
  if (dpi_aware || (!same_dpi && !dragged)) return popup.styles->move_window_dpi(window, to.x, to.y, to.width, to.height);
  const bool keep_size = !same_dpi || dragged || !size_changed;
  return popup.styles->place_window(window, to.x, to.y, to.width, to.height, keep_size);
}

void lay_out_part(PopupRecord& popup, core::PlacingSession& session, PlacingPart part, std::optional<PlacingPart> dragged,
                  bool dpi_aware) {
  const bool is_popup = part == PlacingPart::Popup;
  ScreenRect& shown = is_popup ? session.popup_shown : session.queue_shown;
  ScreenRect& home = is_popup ? session.popup_home : session.queue_home;
  const auto window = is_popup ? popup_hwnd(popup) : queue_window_hwnd(popup);
  if (!window) return;
  auto current = popup.styles->window_rect(*window);
  if (!current || current->width <= 0 || current->height <= 0) return;
  keep_on_a_monitor(popup, shown, home);
  const FrameInsets insets = is_popup ? popup_frame_insets(popup) : queue_insets(popup, shown);
  const ScreenRect target = core::with_insets(shown, insets);
  const bool is_dragged = dragged == part;
  if (target != *current || dpi_aware) {
    const bool same_dpi = dpi_at(popup, target) == dpi_at(popup, *current);
    const bool size_changed = target.width != current->width || target.height != current->height;
    // The popup's maximum size follows its monitor: raised before a move that lets it grow,
    // lowered after one that makes it smaller.
    std::optional<core::MonitorContext> monitor;
    if (is_popup && popup.screen) {
      if (auto found = popup.screen->monitor_of_rect(target)) monitor = *found;
    }
    bool limits_first = false;
    if (monitor) {
      const core::DipSize limits = core::popup_size_limits(monitor->work_area, monitor->dpi);
      const auto last = popup.placing.max_size.get();
      limits_first = last && last->first <= limits.width && last->second <= limits.height;
      if (limits_first) set_popup_max_size(popup, monitor->work_area, monitor->dpi);
    }
    if (auto moved = move_part(popup, *window, target, dpi_aware, same_dpi, is_dragged, size_changed); !moved)
      placing_log().warn("moving the {} window being placed failed: {}", core::placing_part_name(part),
                         platform_error_text(moved.error()));
    if (monitor && !limits_first) set_popup_max_size(popup, monitor->work_area, monitor->dpi);
    if (!is_popup && !is_dragged) {
      auto landed = popup.styles->window_rect(*window);
      if (landed && landed->width > 0 && landed->height > 0 && *landed != target) {
        if (auto again = move_part(popup, *window, target, dpi_aware, same_dpi, false, true); !again)
          placing_log().warn("setting the queue window being placed again failed: {}", platform_error_text(again.error()));
      }
    }
  }
  if (auto landed = popup.styles->window_rect(*window)) {
    const bool home_was_shown = home.x == shown.x && home.y == shown.y;
    const ScreenRect visible = core::without_insets(*landed, insets);
    if (!is_popup && visible != shown && popup.styles->window_visible(*window))
      placing_log().info("placing: the queue window moved from {},{} {}x{} to {},{} {}x{}", shown.x, shown.y,
                         shown.width, shown.height, visible.x, visible.y, visible.width, visible.height);
    shown = visible;
    if (home_was_shown) home = visible;
  }
  if (!is_popup && popup.seams.clip_queue_window_to_card) popup.seams.clip_queue_window_to_card(window);
}

}  // namespace

void apply_placing_layout(PopupRecord& popup, core::PlacingSession& session, std::optional<PlacingPart> dragged,
                          bool dpi_aware) {
  if (!popup.styles) return;
  if (session.queue_moved_last) {
    lay_out_part(popup, session, PlacingPart::Popup, dragged, dpi_aware);
    if (session.queue_part) lay_out_part(popup, session, PlacingPart::Queue, dragged, dpi_aware);
  } else {
    if (session.queue_part) lay_out_part(popup, session, PlacingPart::Queue, dragged, dpi_aware);
    lay_out_part(popup, session, PlacingPart::Popup, dragged, dpi_aware);
  }
  if (popup.seams.raise_popup_over_queue) popup.seams.raise_popup_over_queue();
}

}  // namespace qm::app
