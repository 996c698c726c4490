#include "core/placement/saved_place.h"

#include <cstdlib>

#include "core/placement/placing_geometry.h"

namespace qm::core {

namespace {

double sp_effective_dpi(std::uint32_t dpi) { return dpi == 0 ? kUnscaledDpi : dpi; }

std::int32_t sp_dip(std::int64_t px, std::uint32_t dpi) {
  return round_px(static_cast<double>(px) * kUnscaledDpi / sp_effective_dpi(dpi));
}

bool sp_placed_by_place(PlacingMode mode, bool fallback_is_place) {
  return mode == PlacingMode::Place || (mode == PlacingMode::Focus && fallback_is_place);
}

// Two holds differ when an anchor, a margin or the bottom edge differs, or a distance by more
// than 1 DIP.
bool sp_holds_differ(const QueueSpotHold& a, const std::optional<QueueSpotHold>& b) {
  if (!b) return true;
  const auto axis_differs = [](const AxisHold& p, const AxisHold& q) {
    return p.from != q.from || p.past_margin != q.past_margin || std::llabs(std::int64_t{p.dip} - q.dip) > 1;
  };
  return a.bottom_edge != b->bottom_edge || axis_differs(a.x, b->x) || axis_differs(a.y, b->y);
}

// "free" means a place of the window's own: with a tile it is the active window's monitor.
MonitorChoice sp_kept_choice(MonitorChoice choice, Placement own) {
  return choice == MonitorChoice::Free && own != Placement::Custom ? MonitorChoice::ActiveWindow : choice;
}

SavedQueuePlace sp_queue_place(const PlacingSession& s, const AppSettings& settings, const QueueMeasure& measured,
                               bool popup_moved_or_mode) {
  SavedQueuePlace q;
  q.monitor = s.queue_monitor;
  q.monitor_changed = s.queue_monitor_changed;
  q.monitor_written = s.queue_monitor_written;
  q.at_popup = s.queue_at_popup;
  q.spot = s.queue_spot;
  q.moved = s.queue_moved;
  const bool at_home = same_origin(s.queue_shown, s.queue_home);
  q.own_placement = at_home ? s.queue_own_placement : Placement::Custom;
  q.measured = measured;
  q.moved_since_start = !same_origin(s.queue_shown, s.queue_home_at_start) ||
                        (!at_home && !same_origin(s.queue_shown_at_start, s.queue_home));
  const std::int64_t near = scale_dip64(2, measured.monitor.dpi);
  const bool far_from_home = std::llabs(std::int64_t{s.queue_shown.x} - s.queue_home.x) > near ||
                             std::llabs(std::int64_t{s.queue_shown.y} - s.queue_home.y) > near;
  if (settings.queue_placement == QueuePlacement::Own && popup_moved_or_mode && !s.queue_moved && far_from_home) {
    q.follow = QueueFollow::MovedWithPopup;
  } else if (!s.queue_moved) {
    const bool rect_changed = s.queue_shown != s.queue_shown_at_start;
    const bool hold_changed =
        is_anchor_tile(s.popup_place) &&
        sp_holds_differ(queue_spot_hold(measured.rect, s.popup_shown, s.popup_place, measured.monitor.work_area,
                                        measured.monitor.dpi),
                        settings.queue_own_hold);
    if (rect_changed || hold_changed) q.follow = QueueFollow::HoldChanged;
  }
  return q;
}

}  // namespace

CustomPopupPosition position_on_monitor(const PlacedMonitor& monitor, std::int64_t x, std::int64_t y) {
  const ScreenRect& w = monitor.work_area;
  return CustomPopupPosition{monitor.id, monitor.name, SavedWorkArea{w.x, w.y, w.width, w.height},
                             sp_dip(x - w.x, monitor.dpi), sp_dip(y - w.y, monitor.dpi)};
}

QueueOwnPlace queue_own_place(const PlacedMonitor& monitor, const ScreenRect& queue, const ScreenRect& popup,
                              Placement popup_place) {
  return {position_on_monitor(monitor, queue.x, queue.y),
          queue_spot_hold(queue, popup, popup_place, monitor.work_area, monitor.dpi)};
}

SavedPlace build_saved_place(const PlacingSession& s, const AppSettings& settings, const PopupMeasure& popup,
                             const std::optional<QueueMeasure>& queue) {
  SavedPlace p;
  p.popup_monitor = s.popup_monitor;
  p.popup_monitor_changed = s.popup_monitor_changed;
  p.size = popup.size;
  p.mode = s.popup_mode;
  p.fallback_is_place = s.fallback_is_place;
  p.mode_counts_changed = s.popup_moved_freely || s.mode_changed;
  p.moved_freely = s.popup_moved_freely;
  p.popup_moved = s.popup_moved_freely || s.popup_marked_moved;
  const bool at_home = same_origin(s.popup_shown, s.popup_home);
  p.own_placement = at_home ? s.popup_place : Placement::Custom;
  // Dragged away and back exactly where its tile put it when the mode began: still that tile.
  const Placement started_at =
      settings.popup_placement == Placement::Focus ? settings.popup_focus_fallback : settings.popup_placement;
  if (s.popup_moved_freely && p.own_placement == Placement::Custom && is_anchor_tile(started_at) &&
      started_at == settings.popup_own_position && same_origin(s.popup_shown, s.popup_home_at_start))
    p.own_placement = settings.popup_own_position;
  const bool pushed_by_queue = sp_placed_by_place(s.popup_mode, s.fallback_is_place) && s.queue_part &&
                               s.queue_moved && !at_home;
  // Pushed aside by keeping the windows apart, the popup still belongs at home: that is saved.
  const bool describes_home = !at_home && !s.popup_moved_freely && !pushed_by_queue;
  if (describes_home) {
    p.own_position = position_on_monitor(popup.home_monitor, std::int64_t{s.popup_home.x} - popup.insets.left,
                                         std::int64_t{s.popup_home.y} - popup.insets.top);
    p.own_position.monitor = popup.where_it_stands.monitor;
    p.own_position.monitor_id = popup.where_it_stands.monitor_id;
  } else {
    p.own_position = popup.where_it_stands;
  }
  p.becomes_custom = !s.popup_moved_freely &&
                     (pushed_by_queue || (s.changed && s.popup_place == Placement::Custom &&
                                          !same_origin(s.popup_shown, s.popup_home_at_start)));
  p.moved_since_start = describes_home ? !same_origin(s.popup_shown_at_start, s.popup_home)
                                       : !same_origin(s.popup_home_at_start, s.popup_shown);
  p.size_changed = s.changed;
  p.size_reset = s.size_reset;
  p.popup_rect = s.popup_shown;
  p.popup_place = s.popup_place;
  if (s.queue_part && queue) p.queue = sp_queue_place(s, settings, *queue, p.popup_moved || s.mode_changed);
  return p;
}

void apply_place_to_settings(AppSettings& settings, const SavedPlace& place) {
  // 1. The mode and the fallback: the session's when they changed, else the saved ones.
  PlacingMode mode = place.mode;
  bool fallback_is_place = place.fallback_is_place;
  if (!place.mode_counts_changed) {
    mode = settings.popup_placement == Placement::Focus    ? PlacingMode::Focus
           : settings.popup_placement == Placement::Cursor ? PlacingMode::Cursor
                                                           : PlacingMode::Place;
    fallback_is_place = settings.popup_focus_fallback != Placement::Cursor;
  }
  // 2. Where a popup placed by its place opens.
  bool decided = false;
  if (place.popup_moved) {
    settings.popup_own_position = place.own_placement;
    decided = true;
  } else if (sp_placed_by_place(mode, fallback_is_place) && place.becomes_custom) {
    settings.popup_own_position = Placement::Custom;
    decided = true;
  }
  if (decided && settings.popup_own_position == Placement::Custom) settings.custom_position = place.own_position;
  // 3. The placement and the fallback that name it.
  if (decided || place.mode_counts_changed) {
    settings.popup_placement = mode == PlacingMode::Focus    ? Placement::Focus
                               : mode == PlacingMode::Cursor ? Placement::Cursor
                                                             : settings.popup_own_position;
    settings.popup_focus_fallback = fallback_is_place ? settings.popup_own_position : Placement::Cursor;
  }
  // 4. The size.
  if (place.size_changed) {
    settings.popup_width = place.size.first;
    settings.popup_height = place.size.second;
  } else if (place.size_reset) {
    settings.popup_width.reset();
    settings.popup_height.reset();
  }
  // 5, 6. The monitor, unless the popup opens at the cursor.
  const bool at_cursor = settings.popup_placement == Placement::Cursor ||
                         (settings.popup_placement == Placement::Focus &&
                          settings.popup_focus_fallback == Placement::Cursor);
  if (!at_cursor && (decided || place.popup_monitor_changed)) {
    const MonitorChoice saved = settings.popup_monitor;
    const MonitorChoice choice =
        sp_kept_choice(place.popup_monitor_changed ? place.popup_monitor.monitor : saved, settings.popup_own_position);
    if (choice == MonitorChoice::Free && settings.popup_own_position == Placement::Custom &&
        (saved != MonitorChoice::Free || place.moved_since_start))
      settings.custom_position = place.own_position;
    settings.popup_monitor = choice;
    if (place.popup_monitor_changed && place.popup_monitor.fixed_monitor)
      settings.fixed_monitor = place.popup_monitor.fixed_monitor;
  }

  if (!place.queue) return;
  const SavedQueuePlace& q = *place.queue;
  const auto write_own_place = [&] {
    const QueueOwnPlace own = queue_own_place(q.measured.monitor, q.measured.rect, place.popup_rect, place.popup_place);
    settings.queue_own_position = own.position;
    settings.queue_own_hold = own.hold;
  };
  if (q.at_popup) {
    if (q.moved) {
      settings.queue_placement = QueuePlacement::Popup;
      settings.queue_popup_spot = q.spot;
    }
    if (q.monitor_written) {
      settings.queue_own_monitor = sp_kept_choice(q.monitor.monitor, settings.queue_own_placement);
      if (q.monitor.fixed_monitor) settings.queue_own_fixed_monitor = q.monitor.fixed_monitor;
    }
    return;
  }
  bool written = false;
  if (q.moved) {
    settings.queue_placement = QueuePlacement::Own;
    settings.queue_own_placement = q.own_placement;
    written = true;
  } else if (settings.queue_placement == QueuePlacement::Own &&
             (q.follow == QueueFollow::MovedWithPopup ||
              (q.follow == QueueFollow::HoldChanged && settings.queue_own_placement == Placement::Custom))) {
    settings.queue_own_placement = Placement::Custom;
    written = true;
  }
  if (written && settings.queue_own_placement == Placement::Custom) write_own_place();
  if (settings.queue_placement == QueuePlacement::Own && (written || q.monitor_changed)) {
    const MonitorChoice saved = settings.queue_own_monitor;
    const MonitorChoice choice =
        sp_kept_choice(q.monitor_changed ? q.monitor.monitor : saved, settings.queue_own_placement);
    if (choice == MonitorChoice::Free && settings.queue_own_placement == Placement::Custom &&
        (saved != MonitorChoice::Free || q.moved_since_start))
      write_own_place();
    settings.queue_own_monitor = choice;
    if (q.monitor_changed && q.monitor.fixed_monitor) settings.queue_own_fixed_monitor = q.monitor.fixed_monitor;
  }
}

}  // namespace qm::core
