#include "platform/field_scan/scan_pass.h"

#include <algorithm>

namespace qm::platform {
namespace {

bool valid(const core::ScreenRect& r) { return r.width >= 1 && r.height >= 1; }

// `piece` without `cut`: the band above across the full width, the band below, then what lies
// left and right of `cut` within the rows they share.
void subtract(const core::ScreenRect& piece, const core::ScreenRect& cut, std::vector<core::ScreenRect>& out) {
  const auto overlap = core::intersect_rect(piece, cut);
  if (!overlap) {
    out.push_back(piece);
    return;
  }
  if (overlap->y > piece.y) out.push_back({piece.x, piece.y, piece.width, overlap->y - piece.y});
  if (core::bottom_of(*overlap) < core::bottom_of(piece)) {
    out.push_back(core::saturated_rect(piece.x, core::bottom_of(*overlap), piece.width,
                                       core::bottom_of(piece) - core::bottom_of(*overlap)));
  }
  if (overlap->x > piece.x) out.push_back({piece.x, overlap->y, overlap->x - piece.x, overlap->height});
  if (core::right_of(*overlap) < core::right_of(piece)) {
    out.push_back(core::saturated_rect(core::right_of(*overlap), overlap->y,
                                       core::right_of(piece) - core::right_of(*overlap), overlap->height));
  }
}

}  // namespace

bool has_visible_piece(const core::ScreenRect& bounds, std::span<const MonitorArea> monitors,
                       std::span<const VisibleWindow> above) {
  std::vector<core::ScreenRect> pieces;
  for (const MonitorArea& monitor : monitors) {
    if (const auto piece = core::intersect_rect(bounds, monitor.rect)) pieces.push_back(*piece);
  }
  std::vector<core::ScreenRect> next;
  for (const VisibleWindow& upper : above) {
    if (pieces.empty()) return false;
    next.clear();
    for (const core::ScreenRect& piece : pieces) subtract(piece, upper.bounds, next);
    pieces.swap(next);
    if (pieces.size() > kMaxVisiblePieces) return true;
  }
  return !pieces.empty();
}

std::vector<VisibleWindow> build_visible_list(std::span<const ScanWindow> inventory, std::uint32_t own_process_id,
                                              std::span<const MonitorArea> monitors,
                                              const std::function<bool(std::uint64_t)>& window_searchable) {
  std::vector<VisibleWindow> visible;
  for (const ScanWindow& window : inventory) {
    if (!valid(window.bounds) || window.process_id == own_process_id || !window.visible || window.minimised ||
        window.cloaked || window.transparent) {
      continue;
    }
    const bool on_monitor = std::ranges::any_of(
        monitors, [&](const MonitorArea& monitor) { return core::intersect_rect(window.bounds, monitor.rect).has_value(); });
    if (!on_monitor) continue;
    const bool searchable = !window.hung && has_visible_piece(window.bounds, monitors, visible) &&
                            window_searchable(window.handle);
    visible.push_back({window.handle, window.bounds, searchable});
  }
  return visible;
}

std::optional<std::uint64_t> hovered_window(std::span<const VisibleWindow> visible, std::optional<ScanPoint> cursor) {
  if (!cursor) return std::nullopt;
  for (const VisibleWindow& window : visible) {
    if (core::intersect_rect(window.bounds, {cursor->x, cursor->y, 1, 1})) {
      if (window.searchable) return window.handle;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<std::uint64_t> choose_windows(std::span<const VisibleWindow> visible, const WindowSchedules& schedules,
                                          std::uint32_t pass, std::optional<std::uint64_t> foreground,
                                          std::optional<std::uint64_t> hovered) {
  struct Candidate {
    std::uint64_t handle;
    int priority;
  };
  std::vector<Candidate> candidates;
  for (const VisibleWindow& window : visible) {
    if (!window.searchable) continue;
    const bool is_foreground = foreground == window.handle;
    const bool is_hovered = hovered == window.handle;
    const auto schedule = schedules.find(window.handle);
    bool due = schedule == schedules.end();
    if (!due) {
      const WindowSchedule& s = schedule->second;
      due = (is_foreground && !s.searched && s.misses < 3) ||
            (pass >= s.next_pass && (!s.searched || s.rect != window.bounds || is_hovered || is_foreground));
    }
    if (due) candidates.push_back({window.handle, is_foreground ? 0 : is_hovered ? 1 : 2});
  }
  std::ranges::stable_sort(candidates, {}, &Candidate::priority);
  std::vector<std::uint64_t> chosen;
  for (const Candidate& candidate : candidates) {
    if (chosen.size() == kWindowsPerPass) break;
    chosen.push_back(candidate.handle);
  }
  return chosen;
}

void update_window_schedule(WindowSchedule& schedule, WindowSearchOutcome outcome, std::uint32_t pass,
                            std::uint64_t search_ms, const core::ScreenRect& bounds, bool foreground) {
  const std::uint32_t pushed_back = pass + 1 + static_cast<std::uint32_t>(std::min<std::uint64_t>(search_ms / 150, 3));
  const auto searched_to_the_end = [&] {
    schedule.searched = true;
    schedule.rect = bounds;
    schedule.misses = 0;
    schedule.next_pass = pushed_back;
  };
  switch (outcome) {
    case WindowSearchOutcome::kFound:
      searched_to_the_end();
      schedule.retries = 0;
      break;
    case WindowSearchOutcome::kFoundNotReady:
      if (schedule.retries < 3) {
        schedule.searched = false;
        schedule.misses = 0;
        ++schedule.retries;
        schedule.next_pass = pass + 1;
      } else {
        searched_to_the_end();
      }
      break;
    case WindowSearchOutcome::kFailed:
      searched_to_the_end();
      break;
    case WindowSearchOutcome::kTimedOut:
      schedule.next_pass = foreground && !schedule.searched && schedule.misses < 3 ? pass + 1 : pass + 4;
      ++schedule.misses;
      break;
  }
}

}  // namespace qm::platform
