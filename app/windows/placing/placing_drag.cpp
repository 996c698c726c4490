#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/shell/shell.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/placing/placing_event_loop.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/dragged_window.h"
#include "core/placement/placing_geometry.h"
#include "core/placement/popup_size.h"
#include "core/placement/queue_placement.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/pointer_state.h"
#include "platform/window/window_style.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

using core::PlacingPart;
using core::PlacingSession;
using core::ScreenRect;
using std::chrono::milliseconds;

constexpr milliseconds kPoll{8};
constexpr std::chrono::seconds kLongestDrag{120};


core::GrabPoint grab_of(const PlacingDrag& drag) {
  return {static_cast<double>(std::int64_t{drag.start_x} - drag.start_rect.x) / std::max(1, drag.start_rect.width),
          static_cast<double>(std::int64_t{drag.start_y} - drag.start_rect.y) / std::max(1, drag.start_rect.height)};
}


bool move_popup(PopupRecord& popup, const core::PlacingScreen& screen, PlacingSession& s, const PlacingDrag& drag,
                std::int32_t cx, std::int32_t cy) {
  const auto window = popup_hwnd(popup);
  if (!window) return false;
  auto rect = popup.styles->window_rect(*window);
  if (!rect) return false;
  const core::FrameInsets insets = popup_frame_insets(popup);
  const auto monitors = screen.list_monitors();
  auto placed = core::place_dragged_window(monitors, cx, cy, grab_of(drag), rect->width, rect->height, insets);
  if (!placed) return false;
  ScreenRect visible = core::without_insets(*placed, insets);
  visible = core::keep_parts_apart(s, PlacingPart::Popup, visible, core::work_area_for_rect(screen, visible));
  if (visible == s.popup_shown) return false;
  s.popup_place = Placement::Custom;
  s.popup_moved_freely = true;
  s.popup_home = s.popup_shown = visible;
  s.queue_moved_last = false;
  if (s.popup_mode == core::PlacingMode::Focus)
    s.fallback_is_place = true;
  else
    s.popup_mode = core::PlacingMode::Place;
  if (s.queue_part && s.queue_at_popup) {
    if (auto refit = core::refit_queue_rects(screen, s); !refit)
      placing_log().debug("the queue window stays behind the popup: {}", refit.error());
  } else if (s.queue_part && !core::same_origin(s.queue_home, s.queue_shown) &&
             !core::rects_touch(s.queue_home, core::grown_rect(visible, s.gap))) {
    s.queue_shown = s.queue_home;
  }
  return true;
}

bool move_queue(const core::PlacingScreen& screen, PlacingSession& s, const PlacingDrag& drag, std::int32_t cx,
                std::int32_t cy) {
  if (!s.queue_part) return false;
  auto queue_monitor = screen.monitor_for_rect(s.queue_shown);
  auto popup_monitor = screen.monitor_for_rect(s.popup_shown);
  if (!queue_monitor || !popup_monitor) return false;
  const double converted = static_cast<double>(s.popup_shown.width) * (queue_monitor->dpi ? queue_monitor->dpi : 96) /
                           (popup_monitor->dpi ? popup_monitor->dpi : 96);
  const std::int32_t width =
      core::queue_window_width(core::round_length(converted), queue_monitor->work_area.width, queue_monitor->dpi);
  const std::int32_t height = core::queue_full_card_height(s.rows_shown, queue_monitor->dpi);
  std::vector<core::MonitorArea> monitors = screen.list_monitors();
  if (s.queue_at_popup)
    std::erase_if(monitors, [&](const core::MonitorArea& m) { return m.work_area != popup_monitor->work_area; });
  auto placed = core::place_dragged_window(monitors, cx, cy, grab_of(drag), width, height, {});
  if (!placed) return false;
  const ScreenRect rect =
      core::keep_parts_apart(s, PlacingPart::Queue, *placed, core::work_area_for_rect(screen, *placed));
  if (rect == s.queue_shown) return false;
  s.queue_own_placement = Placement::Custom;
  s.queue_moved = true;
  s.queue_home = s.queue_shown = rect;
  s.queue_moved_last = true;
  if (!s.queue_at_popup) {
    if (!core::same_origin(s.popup_home, s.popup_shown) && !core::rects_touch(s.popup_home, core::grown_rect(rect, s.gap)))
      s.popup_shown = s.popup_home;
    return true;
  }
  const ScreenRect& p = s.popup_shown;
  const ScreenRect& a = popup_monitor->work_area;
  s.queue_spot = QueueSpotDragged{
      core::axis_hold(rect.x, rect.width, p.x, p.width, a.x, a.width, popup_monitor->dpi, 0),
      core::axis_hold(rect.y, rect.height, p.y, p.height, a.y, a.height, popup_monitor->dpi, 1)};
  return true;
}

core::Edges edges_of(std::uint8_t kind) {
  switch (kind) {
    case 0: return {false, true, false, false};
    case 1: return {false, true, true, false};
    case 2: return {false, false, true, false};
    case 3: return {false, false, true, true};
    case 4: return {false, false, false, true};
    case 5: return {true, false, false, true};
    case 6: return {true, false, false, false};
    default: return {true, true, false, false};
  }
}

std::uint32_t floor_dip(std::int32_t px, std::uint32_t dpi) {
  return static_cast<std::uint32_t>(std::max(0.0, std::floor(px * 96.0 / (dpi ? dpi : 96))));
}

// The largest value in [low, high] that `fits` (which holds for `low`).
std::uint32_t grow_while_fits(std::uint32_t low, std::uint32_t high, const std::function<bool(std::uint32_t)>& fits) {
  while (low < high) {
    const std::uint32_t mid = low + (high - low + 1) / 2;
    if (fits(mid)) low = mid;
    else high = mid - 1;
  }
  return low;
}

// The moving edges of a resize stop at the own-placed queue window, each alone in its turn.
std::optional<ScreenRect> stop_at_queue(const PlacingSession& s, const ScreenRect& r, core::Edges edges) {
  const ScreenRect obstacle = core::grown_rect(s.queue_shown, s.gap);
  const ScreenRect& old = s.popup_shown;
  std::vector<ScreenRect> candidates;
  const auto rebuilt = [](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return core::saturated_rect(left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top));
  };
  const std::int64_t l = r.x, t = r.y, rr = core::right_of(r), b = core::bottom_of(r);
  if (edges.left && l < old.x) candidates.push_back(rebuilt(std::min<std::int64_t>(std::max(l, core::right_of(obstacle)), old.x), t, rr, b));
  if (edges.top && t < old.y) candidates.push_back(rebuilt(l, std::min<std::int64_t>(std::max(t, core::bottom_of(obstacle)), old.y), rr, b));
  if (edges.right && rr > core::right_of(old))
    candidates.push_back(rebuilt(l, t, std::max<std::int64_t>(std::min<std::int64_t>(rr, obstacle.x), core::right_of(old)), b));
  if (edges.bottom && b > core::bottom_of(old))
    candidates.push_back(rebuilt(l, t, rr, std::max<std::int64_t>(std::min<std::int64_t>(b, obstacle.y), core::bottom_of(old))));
  std::optional<ScreenRect> best;
  for (const ScreenRect& c : candidates) {
    if (core::rects_touch(c, obstacle)) continue;
    if (!best || std::int64_t{c.width} * c.height >= std::int64_t{best->width} * best->height) best = c;
  }
  return best;
}

bool resize_popup(PopupRecord& popup, const core::PlacingScreen& screen, PlacingSession& s, const PlacingDrag& drag,
                  std::int32_t cx, std::int32_t cy) {
  auto monitor = screen.monitor_for_rect(s.popup_shown);
  if (!monitor) return false;
  const core::FrameInsets insets = popup_frame_insets(popup);
  const core::DipSize most = core::popup_size_limits(monitor->work_area, monitor->dpi);
  const core::SizeLimits limits{core::scale_dip(400, monitor->dpi), core::scale_dip(220, monitor->dpi),
                                core::scale_dip(most.width, monitor->dpi), core::scale_dip(most.height, monitor->dpi)};
  const ScreenRect& w = monitor->work_area;
  const ScreenRect area = core::saturated_rect(std::int64_t{w.x} - insets.left, std::int64_t{w.y} - insets.top,
                                               std::int64_t{w.width} + insets.left + insets.right,
                                               std::int64_t{w.height} + insets.top + insets.bottom);
  const core::Edges edges = edges_of(drag.kind);
  // The distance the pointer went saturates: two points far apart differ by more than 32 bits hold.
  const std::int32_t dx = core::saturate_i32(std::int64_t{cx} - drag.start_x);
  const std::int32_t dy = core::saturate_i32(std::int64_t{cy} - drag.start_y);
  ScreenRect visible = core::without_insets(core::resize_rect_by_edges(drag.start_rect, edges, dx, dy, limits, area), insets);

  const bool own_queue = s.queue_part && !s.queue_at_popup;
  const bool touched_before = own_queue && core::rects_touch(s.popup_shown, core::grown_rect(s.queue_shown, s.gap));
  if (own_queue && !touched_before && core::rects_touch(visible, core::grown_rect(s.queue_shown, s.gap))) {
    auto stopped = stop_at_queue(s, visible, edges);
    if (!stopped) return false;
    visible = *stopped;
  }
  if (core::is_anchor_tile(s.popup_place) && core::same_origin(s.popup_shown, s.popup_home)) {
    const std::uint32_t dpi = monitor->dpi;
    const std::uint32_t old_w = floor_dip(s.popup_shown.width, dpi), old_h = floor_dip(s.popup_shown.height, dpi);
    const std::uint32_t new_w = floor_dip(visible.width, dpi), new_h = floor_dip(visible.height, dpi);
    std::uint32_t width = std::min(old_w, new_w), height = std::min(old_h, new_h);
    if (!core::popup_size_fits(screen, s, width, height)) {
      width = old_w, height = old_h;
    } else {
      width = grow_while_fits(width, std::max(width, new_w), [&](std::uint32_t v) { return core::popup_size_fits(screen, s, v, height); });
      height = grow_while_fits(height, std::max(height, new_h), [&](std::uint32_t v) { return core::popup_size_fits(screen, s, width, v); });
    }
    if (width != new_w || height != new_h) {
      const std::int32_t pw = core::scale_dip(width, dpi), ph = core::scale_dip(height, dpi);
      const std::int64_t x = drag.kind <= 4 ? std::int64_t{visible.x} : core::right_of(visible) - pw;
      const std::int64_t y = drag.kind >= 2 && drag.kind <= 6 ? std::int64_t{visible.y} : core::bottom_of(visible) - ph;
      visible = core::saturated_rect(x, y, pw, ph);
    }
  }
  if (visible == s.popup_shown) return false;
  return core::set_popup_rect(screen, s, visible, !touched_before);
}

std::uint32_t start_dpi(const PopupRecord& popup, const ScreenRect& rect) {
  if (!popup.screen) return core::kUnscaledDpi;
  auto monitor = popup.screen->monitor_of_rect(rect);
  return monitor ? monitor->dpi : core::kUnscaledDpi;
}


void placing_thread_loop(std::stop_token stop, PopupRecord& popup, PlacingDrag drag) {
  const auto started = placing_now(popup);
  bool ended_at_once = false;
  while (!stop.stop_requested() && popup.pointer->primary_button_down() && placing_now(popup) - started < kLongestDrag) {
    auto cursor = popup.pointer->cursor();
    if (!cursor) {
      placing_sleep(popup, kPoll);
      continue;
    }
    auto next = ask_event_loop<PlacingDrag>(popup, stop, [&popup, drag, at = *cursor] {
      return placing_drag_step(popup, drag, at.first, at.second);
    });
    if (!next || next->status == 2) {
      ended_at_once = true;
      break;
    }
    drag = *next;
    placing_sleep(popup, kPoll);
  }
  if (!ended_at_once && !stop.stop_requested())
    (void)ask_event_loop<bool>(popup, stop, [&popup, drag] {
      placing_drag_end(popup, drag);
      return true;
    });
  popup.placing.drag_running.store(false);
}

}  // namespace

std::chrono::steady_clock::time_point placing_now(const PopupRecord& popup) {
  return popup.placing.now ? popup.placing.now() : std::chrono::steady_clock::now();
}

void placing_sleep(const PopupRecord& popup, std::chrono::milliseconds how_long) {
  if (popup.placing.sleep) popup.placing.sleep(how_long);
  else std::this_thread::sleep_for(how_long);
}

void start_placing_thread(const std::shared_ptr<PopupRecord>& popup, PlacingPart part, std::uint8_t kind) {
  auto session = placing_snapshot(*popup);
  if (!session || !popup->styles || !popup->pointer) return;
  std::optional<ScreenRect> start;
  if (part == PlacingPart::Queue) {
    if (auto queue = queue_window_hwnd(*popup)) start = window_rect_on_monitor(*popup, *queue);
  } else if (auto window = popup_hwnd(*popup)) {
    start = popup->styles->window_rect(*window);
  }
  if (!start || start->width <= 0 || start->height <= 0) return;
  auto cursor = popup->pointer->cursor();
  if (!cursor) return;
  if (popup->placing.drag_running.exchange(true)) return;
  const PlacingDrag drag{*start, session->generation, cursor->first, cursor->second, kind, part, 0};
  std::lock_guard lock(popup->placing.thread_lock);
  if (popup->placing.thread.joinable()) popup->placing.thread.join();  // it has ended: the flag was clear
  try {
    popup->placing.thread = std::jthread(placing_thread_loop, std::ref(*popup), drag);
  } catch (const std::system_error& e) {
    placing_log().warn("the drag could not start: {}", e.what());
    popup->placing.drag_running.store(false);
  }
}

std::expected<void, std::string> start_window_drag(const std::shared_ptr<PopupRecord>& popup, PlacingPart part) {
  if (part == PlacingPart::Popup) {
    placing_take_keyboard_back(*popup);
    // A press that only closed the queue window's list moves nothing.
    if (popup->list_closing_press.exchange(false)) return {};
  }
  QM_ASSIGN_OR_RETURN(auto session, placing_snapshot(*popup));
  const bool queue_own = queue_placement_own(*popup);
  const core::PlacingScreen screen = placing_screen(*popup);
  core::refresh_placing_gap(screen, session);
  if (part == PlacingPart::Queue && !session.queue_part)
    return std::unexpected(std::string("there is no queue part to place"));
  apply_placing_layout(*popup, session, std::nullopt, false);
  if (commit_placing(*popup, session)) {
    emit_placing_state(*popup, queue_own);
    if (popup->seams.post_notice_refresh) popup->seams.post_notice_refresh();
  }
  start_placing_thread(popup, part, kPlacingMove);
  return {};
}

PlacingDrag placing_drag_step(PopupRecord& popup, PlacingDrag drag, std::int32_t cx, std::int32_t cy) {
  auto session = placing_snapshot(popup);
  if (!session || session->generation != drag.generation) {
    drag.status = 2;
    return drag;
  }
  if (drag.status == 0) {
    const std::int64_t dx = std::int64_t{cx} - drag.start_x, dy = std::int64_t{cy} - drag.start_y;
    if (drag.kind == kPlacingMove) {
      const std::int64_t t = core::scale_dip64(4, start_dpi(popup, drag.start_rect));
      if (std::llabs(dx) <= t && std::llabs(dy) <= t) return drag;
    } else if (dx == 0 && dy == 0) {
      return drag;
    }
  }
  const bool queue_own = queue_placement_own(popup);
  const core::PlacingScreen screen = placing_screen(popup);
  core::refresh_placing_gap(screen, *session);
  bool changed = false;
  if (drag.kind != kPlacingMove)
    changed = drag.part == PlacingPart::Popup && resize_popup(popup, screen, *session, drag, cx, cy);
  else if (drag.part == PlacingPart::Popup)
    changed = move_popup(popup, screen, *session, drag, cx, cy);
  else
    changed = move_queue(screen, *session, drag, cx, cy);
  if (!changed) return drag;
  popup.placing.resize_base.set({});
  apply_placing_layout(popup, *session, drag.kind == kPlacingMove ? std::optional(drag.part) : std::nullopt, false);
  if (commit_placing(popup, *session)) emit_placing_state(popup, queue_own);
  drag.status = 1;
  return drag;
}

void placing_drag_end(PopupRecord& popup, const PlacingDrag& drag) {
  if (drag.status != 1) return;
  auto session = placing_snapshot(popup);
  if (!session || session->generation != drag.generation) return;
  const bool queue_own = queue_placement_own(popup);
  const core::PlacingScreen screen = placing_screen(popup);
  core::refresh_placing_gap(screen, *session);
  if (drag.kind == kPlacingMove && drag.part == PlacingPart::Popup) {
    auto queue = core::queue_rects_for_popup(screen, *session, session->popup_shown, core::parts_apart(*session));
    if (queue && queue->changed) {
      session->queue_shown = queue->shown;
      session->queue_home = queue->home;
    }
  } else if (drag.kind != kPlacingMove && core::is_anchor_tile(session->popup_place) &&
             core::same_origin(session->popup_shown, session->popup_home)) {
    if (auto size = popup_size_dip(popup)) {
      auto rect = screen.popup_rect_for_choice(session->popup_place, session->popup_monitor, *size);
      const bool own_queue = session->queue_part && !session->queue_at_popup;
      if (rect && !(core::parts_apart(*session) && own_queue &&
                    core::rects_touch(*rect, core::grown_rect(session->queue_shown, session->gap))))
        (void)core::set_popup_rect(screen, *session, *rect, false);
    }
  }
  apply_placing_layout(popup, *session, std::nullopt, false);
  if (!commit_placing(popup, *session)) return;
  remember_popup_place(popup);
  remember_queue_place(popup);
  emit_placing_state(popup, queue_own);
  if (popup.seams.post_notice_refresh) popup.seams.post_notice_refresh();
}

}  // namespace qm::app
