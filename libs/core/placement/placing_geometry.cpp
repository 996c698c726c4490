#include "core/placement/placing_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qm::core {

namespace {

// Kept within [lo, hi]; the lower bound wins when the room is smaller than the window.
std::int64_t pg_keep_within(std::int64_t value, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(value, hi)); }

double pg_effective_dpi(std::uint32_t dpi) { return dpi == 0 ? kUnscaledDpi : dpi; }

// round(px x 96 / DPI), half away from zero, as a signed 32-bit DIP value.
std::int32_t pg_px_to_dip(std::int64_t px, std::uint32_t dpi) {
  return round_px(static_cast<double>(px) * kUnscaledDpi / pg_effective_dpi(dpi));
}

std::uint32_t pg_share_of(std::int64_t part, std::int64_t whole) {
  return static_cast<std::uint32_t>(std::min<std::int64_t>((part * 10000 + whole / 2) / whole, 10000));
}

enum class pg_Side : std::uint8_t { None, Above, Below, Left, Right };

bool pg_spans_overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) { return a0 < b1 && b0 < a1; }

// Where the queue window sits next to the popup, within a pixel of the gap line.
pg_Side pg_side_of_popup(const ScreenRect& r, const ScreenRect& p, std::int64_t g) {
  const bool horizontally = pg_spans_overlap(r.x, right_of(r), p.x, right_of(p));
  const bool vertically = pg_spans_overlap(r.y, bottom_of(r), p.y, bottom_of(p));
  if (horizontally && std::llabs(p.y - (bottom_of(r) + g)) < 2) return pg_Side::Above;
  if (horizontally && std::llabs(r.y - (bottom_of(p) + g)) < 2) return pg_Side::Below;
  if (vertically && std::llabs(p.x - (right_of(r) + g)) < 2) return pg_Side::Left;
  if (vertically && std::llabs(r.x - (right_of(p) + g)) < 2) return pg_Side::Right;
  return pg_Side::None;
}

struct pg_Anchors {
  AxisOrigin x, y;
};

std::optional<pg_Anchors> pg_anchors_of(Placement place) {
  using O = AxisOrigin;
  switch (place) {
    case Placement::Center: return pg_Anchors{O::Center, O::Center};
    case Placement::TopCenter: return pg_Anchors{O::Center, O::Start};
    case Placement::TopRight: return pg_Anchors{O::End, O::Start};
    case Placement::BottomRight: return pg_Anchors{O::End, O::End};
    case Placement::TopLeft: return pg_Anchors{O::Start, O::Start};
    case Placement::MiddleLeft: return pg_Anchors{O::Start, O::Center};
    case Placement::MiddleRight: return pg_Anchors{O::End, O::Center};
    case Placement::BottomLeft: return pg_Anchors{O::Start, O::End};
    case Placement::BottomCenter: return pg_Anchors{O::Center, O::End};
    case Placement::Custom: return pg_Anchors{O::Start, O::Start};
    default: return std::nullopt;
  }
}

// The distance of one axis in DIP: the measured edge against the area's start, middle or end;
// the 8 pixels of the past margin come off before the conversion.
std::int32_t pg_axis_distance(AxisOrigin from, bool past_margin, std::int64_t edge, std::int64_t area_start,
                           std::int64_t area_size, std::uint32_t dpi) {
  const std::int64_t reference =
      from == AxisOrigin::Start ? area_start : from == AxisOrigin::Center ? area_start + area_size / 2 : area_start + area_size;
  const std::int64_t sign = from == AxisOrigin::End ? -1 : 1;
  return pg_px_to_dip(sign * (edge - reference) - (past_margin ? 8 : 0), dpi);
}

}  // namespace

bool rects_touch(const ScreenRect& a, const ScreenRect& b) {
  return pg_spans_overlap(a.x, right_of(a), b.x, right_of(b)) && pg_spans_overlap(a.y, bottom_of(a), b.y, bottom_of(b));
}

ScreenRect grown_rect(const ScreenRect& r, std::int32_t by) {
  return saturated_rect(std::int64_t{r.x} - by, std::int64_t{r.y} - by, std::int64_t{r.width} + 2 * std::int64_t{by},
                        std::int64_t{r.height} + 2 * std::int64_t{by});
}

bool same_origin(const ScreenRect& a, const ScreenRect& b) { return a.x == b.x && a.y == b.y; }

ScreenRect with_insets(const ScreenRect& r, const FrameInsets& i) {
  return saturated_rect(std::int64_t{r.x} - i.left, std::int64_t{r.y} - i.top, std::int64_t{r.width} + i.left + i.right,
                        std::int64_t{r.height} + i.top + i.bottom);
}

ScreenRect without_insets(const ScreenRect& r, const FrameInsets& i) {
  return saturated_rect(std::int64_t{r.x} + i.left, std::int64_t{r.y} + i.top,
                        std::max<std::int64_t>(0, std::int64_t{r.width} - i.left - i.right),
                        std::max<std::int64_t>(0, std::int64_t{r.height} - i.top - i.bottom));
}

std::int32_t placing_gap(std::uint32_t dpi) { return scale_dip(kPlacingGapDip, dpi); }

std::uint32_t dip_length(double pixels, std::uint32_t dpi) {
  const double dip = pixels * kUnscaledDpi / pg_effective_dpi(dpi);
  if (std::isnan(dip) || dip <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(dip), 4294967295.0));
}

ScreenRect work_area_for_rect(std::span<const MonitorArea> monitors, const ScreenRect& rect,
                              const std::optional<ScreenRect>& nearest) {
  const ScreenRect* best = nullptr;
  std::int64_t best_area = 0;
  for (const MonitorArea& m : monitors) {
    auto cut = intersect_rect(m.work_area, rect);
    if (!cut) continue;
    const std::int64_t area = std::int64_t{cut->width} * cut->height;
    if (!best || area >= best_area) best = &m.work_area, best_area = area;
  }
  if (best) return *best;
  return nearest.value_or(rect);
}

std::optional<ScreenRect> move_out_of_the_way(const ScreenRect& rect, const ScreenRect& obstacle,
                                              const ScreenRect& area) {
  if (!rects_touch(rect, obstacle)) return rect;
  const std::int64_t w = rect.width, h = rect.height;
  const auto kept = [&](std::int64_t x, std::int64_t y) {
    return saturated_rect(pg_keep_within(x, area.x, right_of(area) - w), pg_keep_within(y, area.y, bottom_of(area) - h), w,
                          h);
  };
  const std::array<ScreenRect, 4> candidates{
      kept(rect.x, bottom_of(obstacle)),
      kept(rect.x, std::int64_t{obstacle.y} - h),
      kept(right_of(obstacle), rect.y),
      kept(std::int64_t{obstacle.x} - w, rect.y),
  };
  const auto distance = [&](const ScreenRect& c) {
    const double dx = static_cast<double>(c.x) - rect.x, dy = static_cast<double>(c.y) - rect.y;
    return dx * dx + dy * dy;
  };
  std::optional<ScreenRect> best;
  for (const ScreenRect& c : candidates) {
    if (rects_touch(c, obstacle)) continue;
    if (!best || distance(c) < distance(*best)) best = c;
  }
  return best;
}

PopupAxisHold axis_hold(std::int32_t start_px, std::int32_t size_px, std::int32_t span_start_px, std::int32_t span_size_px,
                        std::int32_t area_start_px, std::int32_t area_size_px, std::uint32_t dpi, int tie_rule) {
  const std::int64_t start = start_px, size = size_px, span_start = span_start_px, area_start = area_start_px;
  const std::int64_t end = start + size, span_end = span_start + span_size_px;
  const std::int64_t m = scale_dip64(kPlacingGapDip, dpi);
  if (end <= span_start - m + 1) {
    const std::int64_t c = span_start - m - size;
    if (c - start <= 1 || c - area_start <= 1) return {PopupAxisRule::Before, 0, 0};
    if (start - area_start < 2) return {PopupAxisRule::Before, 10000, 0};
    return {PopupAxisRule::Before, pg_share_of(c - start, c - area_start), 0};
  }
  if (start >= span_end + m - 1) {
    const std::int64_t e = span_end + m;
    const std::int64_t r = area_start + area_size_px - size - e;
    if (r <= 1 || start - e <= 1) return {PopupAxisRule::After, 0, 0};
    if (r - (start - e) < 2) return {PopupAxisRule::After, 10000, 0};
    return {PopupAxisRule::After, pg_share_of(start - e, r), 0};
  }
  const bool aligned_end = std::llabs(span_end - end) < 2;
  const bool centre_after = span_start + span_end < size + 2 * start;
  const bool aligned_start = std::llabs(start - span_start) < 2;
  const bool from_end = tie_rule == 0 ? (aligned_end || centre_after) && !aligned_start
                                      : aligned_end || (centre_after && !aligned_start);
  if (from_end) return {PopupAxisRule::End, 0, pg_px_to_dip(span_end - end, dpi)};
  return {PopupAxisRule::Start, 0, pg_px_to_dip(start - span_start, dpi)};
}

QueueSpotHold queue_spot_hold(const ScreenRect& r, const ScreenRect& p, Placement place, const ScreenRect& a,
                              std::uint32_t dpi) {
  QueueSpotHold hold;
  const std::optional<pg_Anchors> anchors = pg_anchors_of(place);
  const pg_Side side = anchors && intersect_rect(p, a) ? pg_side_of_popup(r, p, scale_dip64(kPlacingGapDip, dpi)) : pg_Side::None;
  if (side != pg_Side::None) {
    hold.x.from = anchors->x;
    hold.y.from = anchors->y;
    switch (side) {
      case pg_Side::Above: hold.bottom_edge = true; break;
      case pg_Side::Below: hold.bottom_edge = false; break;
      default: {
        const bool popup_centre_above = std::int64_t{p.y} * 2 + p.height < std::int64_t{r.y} * 2 + r.height;
        hold.bottom_edge = std::llabs(bottom_of(r) - bottom_of(p)) < 2 ||
                           (popup_centre_above && std::llabs(std::int64_t{p.y} - r.y) > 1);
      }
    }
    const bool custom = place == Placement::Custom;
    hold.x.past_margin = hold.x.from != AxisOrigin::Center && !custom;
    hold.y.past_margin = hold.y.from != AxisOrigin::Center && !custom;
  } else {
    hold.x.from = std::int64_t{a.width} + 2 * std::int64_t{a.x} < std::int64_t{r.width} + 2 * std::int64_t{r.x}
                      ? AxisOrigin::End
                      : AxisOrigin::Start;
    hold.y.from = std::int64_t{a.height} + 2 * std::int64_t{a.y} < std::int64_t{r.height} + 2 * std::int64_t{r.y}
                      ? AxisOrigin::End
                      : AxisOrigin::Start;
    hold.bottom_edge = hold.y.from == AxisOrigin::End;
  }
  const std::int64_t x_edge = hold.x.from == AxisOrigin::End ? right_of(r) : r.x;
  const std::int64_t y_edge = hold.bottom_edge ? bottom_of(r) : r.y;
  hold.x.dip = pg_axis_distance(hold.x.from, hold.x.past_margin, x_edge, a.x, a.width, dpi);
  hold.y.dip = pg_axis_distance(hold.y.from, hold.y.past_margin, y_edge, a.y, a.height, dpi);
  return hold;
}

std::uint32_t placing_rows_shown(std::uint32_t queue_shown) { return std::clamp<std::uint32_t>(queue_shown, 1, 5); }

double placing_queue_height_dip(std::uint32_t rows_shown) { return std::max(64.0 + 40.0 * rows_shown, 118.0); }

std::uint32_t placing_list_margin(std::span<const WorkAreaHeight> monitors, std::uint32_t rows_shown) {
  const double card = placing_queue_height_dip(rows_shown);
  double margin = kPlacingListMarginDip;
  for (const WorkAreaHeight& m : monitors) {
    const double height_dip = static_cast<double>(m.height) * kUnscaledDpi / pg_effective_dpi(m.dpi);
    margin = std::min(margin, (height_dip - card) * 0.5);
  }
  if (!(margin > 0)) return 0;  // negative, or not a number
  return static_cast<std::uint32_t>(margin) / 4 * 4;
}

}  // namespace qm::core
