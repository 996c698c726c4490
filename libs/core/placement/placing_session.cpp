#include "core/placement/placing_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/placement/placing_geometry.h"
#include "core/placement/queue_placement.h"
#include "base/expected_macros.h"

namespace qm::core {

namespace {

std::int64_t ps_keep_within(std::int64_t value, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(value, hi)); }

double ps_effective_dpi(std::uint32_t dpi) { return dpi == 0 ? kUnscaledDpi : dpi; }

// The own-placed queue window's width at its DPI for a popup of `popup_width` at `popup_dpi`.
std::int32_t ps_own_queue_width(std::int32_t area_width, std::int32_t popup_width, std::uint32_t popup_dpi,
                             std::uint32_t queue_dpi) {
  const std::int64_t converted = round_length(static_cast<double>(popup_width) * ps_effective_dpi(queue_dpi) /
                                              ps_effective_dpi(popup_dpi));
  return queue_window_width(converted, area_width, queue_dpi);
}

// The queue keeps its left edge while the popup's left edge lies left of its right edge, else its
// right edge; then it is kept in the area.
std::int64_t ps_own_queue_x(const ScreenRect& queue, const ScreenRect& popup, std::int32_t width, const ScreenRect& area) {
  const std::int64_t x = popup.x < right_of(queue) ? std::int64_t{queue.x} : right_of(queue) - width;
  return ps_keep_within(x, area.x, right_of(area) - width);
}

std::uint32_t ps_dip_room(std::int64_t px, std::uint32_t dpi, std::uint32_t margin) {
  if (px <= 0) return 0;
  const double dip = std::floor(static_cast<double>(px) * kUnscaledDpi / ps_effective_dpi(dpi));
  return static_cast<std::uint32_t>(std::min<double>(dip, margin));
}

std::string ps_spot_name(const std::optional<QueuePopupSpot>& spot) {
  if (!spot) return "above";
  if (const auto* place = std::get_if<QueueSpotPlace>(&*spot)) return std::string(value_name(place->place));
  return "custom";
}

}  // namespace

std::string_view placing_part_name(PlacingPart part) { return part == PlacingPart::Popup ? "Popup" : "Queue"; }

bool is_anchor_tile(Placement place) {
  return place == Placement::Center || (place >= Placement::TopCenter && place <= Placement::BottomCenter);
}

ScreenRect work_area_for_rect(const PlacingScreen& screen, const ScreenRect& rect) {
  const std::vector<MonitorArea> monitors = screen.list_monitors ? screen.list_monitors() : std::vector<MonitorArea>{};
  std::optional<ScreenRect> nearest;
  if (screen.monitor_for_rect) {
    if (auto m = screen.monitor_for_rect(rect)) nearest = m->work_area;
  }
  return work_area_for_rect(monitors, rect, nearest);
}

std::expected<ScreenRect, std::string> queue_window_size(const PlacingScreen& screen,
                                                         const std::optional<QueuePopupSpot>& spot,
                                                         const ScreenRect& popup, std::uint32_t rows_shown) {
  QM_ASSIGN_OR_RETURN(auto monitor, screen.monitor_for_rect(popup));
  const std::int32_t width = queue_window_width(popup.width, monitor.work_area.width, monitor.dpi);
  const std::int32_t height = queue_full_card_height(rows_shown, monitor.dpi);
  return place_beside_popup(spot, popup, monitor.work_area, width, height, height, monitor.dpi, std::nullopt);
}

ScreenRect keep_parts_apart(const PlacingSession& s, PlacingPart moving, const ScreenRect& candidate,
                            const ScreenRect& area) {
  if (!s.queue_part || (moving == PlacingPart::Popup && s.queue_at_popup)) return candidate;
  const ScreenRect& other = moving == PlacingPart::Popup ? s.queue_shown : s.popup_shown;
  const ScreenRect& current = moving == PlacingPart::Popup ? s.popup_shown : s.queue_shown;
  if (!intersect_rect(other, area)) return candidate;
  const ScreenRect obstacle = grown_rect(other, s.gap);
  if (auto moved = move_out_of_the_way(candidate, obstacle, area)) return *moved;
  return rects_touch(current, obstacle) ? candidate : current;
}

std::expected<QueueRects, std::string> queue_rects_for_popup(const PlacingScreen& screen, const PlacingSession& s,
                                                             const ScreenRect& popup, bool strict) {
  if (!s.queue_part) return QueueRects{false, s.queue_shown, s.queue_home};
  if (s.queue_at_popup) {
    QM_ASSIGN_OR_RETURN(auto rect, queue_window_size(screen, s.queue_spot, popup, s.rows_shown));
    return QueueRects{true, rect, rect};
  }
  QM_ASSIGN_OR_RETURN(auto popup_monitor, screen.monitor_for_rect(popup));
  QM_ASSIGN_OR_RETURN(auto queue_monitor, screen.monitor_for_rect(s.queue_shown));
  const ScreenRect area = work_area_for_rect(screen, s.queue_shown);
  const std::int32_t width = ps_own_queue_width(area.width, popup.width, popup_monitor.dpi, queue_monitor.dpi);
  const auto refitted = [&](const ScreenRect& q) {
    const std::int64_t y = std::max<std::int64_t>(std::min<std::int64_t>(q.y, bottom_of(area) - q.height), area.y);
    return saturated_rect(ps_own_queue_x(q, popup, width, area), y, width, q.height);
  };
  ScreenRect shown = refitted(s.queue_shown);
  if (intersect_rect(popup, area)) {
    auto moved = move_out_of_the_way(shown, grown_rect(popup, placing_gap(queue_monitor.dpi)), area);
    if (moved) shown = *moved;
    else if (strict) return std::unexpected(std::string("no place is left for the queue window"));
  }
  return QueueRects{true, shown, refitted(s.queue_home)};
}

std::expected<void, std::string> refit_queue_rects(const PlacingScreen& screen, PlacingSession& s) {
  if (!s.queue_part) return {};
  if (s.queue_at_popup) {
    QM_ASSIGN_OR_RETURN(auto rect, queue_window_size(screen, s.queue_spot, s.popup_shown, s.rows_shown));
    s.queue_home = s.queue_shown = rect;
    return {};
  }
  QM_ASSIGN_OR_RETURN(auto popup_monitor, screen.monitor_for_rect(s.popup_shown));
  for (ScreenRect* q : {&s.queue_home, &s.queue_shown}) {
    QM_ASSIGN_OR_RETURN(auto queue_monitor, screen.monitor_for_rect(*q));
    const ScreenRect area = work_area_for_rect(screen, *q);
    const std::int32_t width =
        ps_own_queue_width(area.width, s.popup_shown.width, popup_monitor.dpi, queue_monitor.dpi);
    const std::int64_t y = ps_keep_within(q->y, area.y, bottom_of(area) - q->height);
    *q = saturated_rect(ps_own_queue_x(*q, s.popup_shown, width, area), y, width, q->height);
  }
  return {};
}

bool set_popup_rect(const PlacingScreen& screen, PlacingSession& s, const ScreenRect& rect, bool strict) {
  auto queue = queue_rects_for_popup(screen, s, rect, strict);
  if (!queue) return false;
  ScreenRect home{s.popup_home.x, s.popup_home.y, rect.width, rect.height};
  if (same_origin(s.popup_home, s.popup_shown)) {
    home = rect;
  } else if (is_anchor_tile(s.popup_place) && screen.popup_rect_for_choice) {
    std::uint32_t dpi = kUnscaledDpi;
    if (auto monitor = screen.monitor_for_rect(rect)) dpi = monitor->dpi;
    const auto floor_dip = [&](std::int32_t px) {
      return static_cast<std::uint32_t>(std::max(0.0, std::floor(px * kUnscaledDpi / ps_effective_dpi(dpi))));
    };
    if (auto tile = screen.popup_rect_for_choice(s.popup_place, s.popup_monitor,
                                                 PopupDipSize{floor_dip(rect.width), floor_dip(rect.height)}))
      home = *tile;
  }
  s.popup_shown = rect;
  s.popup_home = home;
  s.changed = true;
  if (queue->changed) {
    s.queue_shown = queue->shown;
    s.queue_home = queue->home;
  }
  const bool own_queue = s.queue_part && !s.queue_at_popup;
  if ((!s.queue_part || own_queue) && s.popup_home != s.popup_shown &&
      !(own_queue && rects_touch(s.popup_home, grown_rect(s.queue_shown, s.gap))))
    s.popup_shown = s.popup_home;
  if (s.queue_part && !same_origin(s.queue_shown, s.queue_home) &&
      !rects_touch(s.queue_home, grown_rect(s.popup_shown, s.gap)))
    s.queue_shown = s.queue_home;
  return true;
}

bool parts_apart(const PlacingSession& s) {
  if (!s.queue_part || s.queue_at_popup) return true;
  return !rects_touch(s.popup_shown, grown_rect(s.queue_shown, s.gap));
}

bool popup_size_fits(const PlacingScreen& screen, const PlacingSession& s, std::uint32_t width, std::uint32_t height) {
  if (!screen.popup_rect_for_choice) return false;
  auto rect = screen.popup_rect_for_choice(s.popup_place, s.popup_monitor, PopupDipSize{width, height});
  if (!rect) return false;
  // Only an own-placed queue window stops the popup: one at the popup follows it.
  return !s.queue_part || s.queue_at_popup || !rects_touch(*rect, grown_rect(s.queue_shown, s.gap));
}

void refresh_placing_gap(const PlacingScreen& screen, PlacingSession& s) {
  if (auto monitor = screen.monitor_for_rect(s.popup_shown)) s.gap = placing_gap(monitor->dpi);
}

void keep_placing_parts_apart(const PlacingScreen& screen, PlacingSession& s) {
  refresh_placing_gap(screen, s);
  if (!s.queue_part || s.queue_at_popup) return;
  const bool queue_leads = s.queue_moved_last;
  ScreenRect& lead_home = queue_leads ? s.queue_home : s.popup_home;
  ScreenRect& lead_shown = queue_leads ? s.queue_shown : s.popup_shown;
  ScreenRect& follow_home = queue_leads ? s.popup_home : s.queue_home;
  ScreenRect& follow_shown = queue_leads ? s.popup_shown : s.queue_shown;
  const ScreenRect area = work_area_for_rect(screen, follow_home);
  lead_shown = lead_home;
  std::optional<ScreenRect> moved;
  if (intersect_rect(lead_home, area)) moved = move_out_of_the_way(follow_home, grown_rect(lead_home, s.gap), area);
  follow_shown = moved.value_or(follow_home);
}

PlacingState build_placing_state(const PlacingScreen& screen, const PlacingSession& s, bool queue_own) {
  PlacingState state;
  const bool place_like =
      s.popup_mode == PlacingMode::Place || (s.popup_mode == PlacingMode::Focus && s.fallback_is_place);
  const bool popup_custom = !same_origin(s.popup_shown, s.popup_home) &&
                            (s.popup_moved_freely || (place_like && s.queue_part && s.queue_moved));
  const Placement effective = popup_custom ? Placement::Custom : s.popup_place;
  switch (s.popup_mode) {
    case PlacingMode::Focus:
      state.popup = Placement::Focus;
      state.popup_fallback = s.fallback_is_place ? effective : Placement::Cursor;
      break;
    case PlacingMode::Cursor: state.popup = Placement::Cursor; break;
    case PlacingMode::Place: state.popup = effective; break;
  }
  state.popup_monitor = s.popup_monitor;
  if (!s.queue_part) return state;

  const auto queue_monitor = screen.monitor_for_rect(s.queue_shown);
  PlacingQueueView queue{s.queue_at_popup, {}};
  if (s.queue_at_popup) {
    queue.spot = ps_spot_name(s.queue_spot);
  } else if (s.queue_moved && !same_origin(s.queue_shown, s.queue_home)) {
    queue.spot = "custom";
  } else {
    queue.spot = std::string(value_name(s.queue_own_placement));
    if (queue_own && !s.queue_moved && (s.popup_moved_freely || s.popup_marked_moved)) {
      const std::int64_t near = scale_dip64(2, queue_monitor ? queue_monitor->dpi : kUnscaledDpi);
      const bool at_home = std::llabs(std::int64_t{s.queue_shown.x} - s.queue_home.x) <= near &&
                           std::llabs(std::int64_t{s.queue_shown.y} - s.queue_home.y) <= near;
      if (!at_home) queue.spot = "custom";
    }
  }
  state.queue = queue;
  state.queue_monitor = s.queue_at_popup ? s.popup_monitor : s.queue_monitor;
  if (queue_monitor) {
    const ScreenRect& work = queue_monitor->work_area;
    state.queue_list = PlacingListRoom{
        s.list_margin, ps_dip_room(std::int64_t{s.queue_shown.y} - work.y, queue_monitor->dpi, s.list_margin),
        ps_dip_room(bottom_of(work) - bottom_of(s.queue_shown), queue_monitor->dpi, s.list_margin)};
  }
  return state;
}

PlacingSession new_placing_session(const AppSettings& settings, const ScreenRect& popup,
                                   const std::optional<ScreenRect>& queue) {
  PlacingSession s;
  s.popup_monitor = {settings.popup_monitor, settings.fixed_monitor};
  s.queue_monitor = {settings.queue_own_monitor, settings.queue_own_fixed_monitor};
  s.queue_part = queue.has_value();
  s.queue_at_popup = settings.queue_placement == QueuePlacement::Popup;
  if (queue) {
    if (s.queue_at_popup) s.queue_spot = settings.queue_popup_spot;
    s.queue_home = s.queue_shown = s.queue_home_at_start = s.queue_shown_at_start = *queue;
  }
  s.queue_own_placement = settings.queue_own_placement;
  s.popup_home = s.popup_shown = s.popup_home_at_start = s.popup_shown_at_start = popup;
  s.popup_place = settings.popup_own_position;
  s.popup_mode = settings.popup_placement == Placement::Focus    ? PlacingMode::Focus
                 : settings.popup_placement == Placement::Cursor ? PlacingMode::Cursor
                                                                 : PlacingMode::Place;
  s.fallback_is_place = settings.popup_focus_fallback != Placement::Cursor;
  s.gap = 6;  // the first layout measures it at the popup's DPI
  return s;
}

}  // namespace qm::core
