#include "core/placement/queue_placement.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/placement/window_placement.h"

namespace qm::core {
namespace {

// Kept within [lo, hi]; the lower bound wins when they cross.
std::int64_t qp_keep_within(std::int64_t value, std::int64_t lo, std::int64_t hi) {
  return std::max(lo, std::min(value, hi));
}

bool qp_inside(const ScreenRect& r, const ScreenRect& work) {
  return r.x >= work.x && r.y >= work.y && right_of(r) <= right_of(work) && bottom_of(r) <= bottom_of(work);
}

bool qp_overlaps(const ScreenRect& a, const std::optional<ScreenRect>& b) {
  return b && intersect_rect(a, *b).has_value();
}

bool qp_fits(const ScreenRect& r, const ScreenRect& work, const ScreenRect& popup) {
  return qp_inside(r, work) && !qp_overlaps(r, popup);
}

std::int64_t qp_overlap_area(const ScreenRect& a, const ScreenRect& b) {
  auto cut = intersect_rect(a, b);
  return cut ? std::int64_t{cut->width} * cut->height : 0;
}

bool qp_before_or_after(const PopupAxisHold& h) {
  return h.rule == PopupAxisRule::Before || h.rule == PopupAxisRule::After;
}

PopupAxisHold qp_hold(PopupAxisRule rule, std::uint32_t share = 0) { return {rule, share, 0}; }

PopupAxisHold qp_mirrored(PopupAxisHold h) {
  if (h.rule == PopupAxisRule::Before) h.rule = PopupAxisRule::After;
  else if (h.rule == PopupAxisRule::After) h.rule = PopupAxisRule::Before;
  return h;
}

PopupAxisHold qp_as_alignment(const PopupAxisHold& h) {
  if (h.rule == PopupAxisRule::After) return qp_hold(PopupAxisRule::End);
  if (h.rule == PopupAxisRule::Before) return qp_hold(PopupAxisRule::Start);
  return h;
}

// One axis of a spot: the popup's edges `p0`..`p1`, the work area's `w0`..`w1`, the card's `size`.
std::int64_t qp_spot_axis(const PopupAxisHold& h, std::int64_t p0, std::int64_t p1, std::int64_t w0, std::int64_t w1,
                       std::int64_t size, std::int64_t gap, std::uint32_t dpi) {
  const std::int64_t share = std::min<std::uint32_t>(h.share, 10000);
  switch (h.rule) {
    case PopupAxisRule::Before: {
      const std::int64_t at = p0 - size - gap;
      return at - (share * std::max<std::int64_t>(at - w0, 0) + 5000) / 10000;
    }
    case PopupAxisRule::After: {
      const std::int64_t at = p1 + gap;
      return at + (share * std::max<std::int64_t>(w1 - size - at, 0) + 5000) / 10000;
    }
    case PopupAxisRule::Start:
      return qp_keep_within(p0 + scale_dip64(h.dip, dpi), w0, w1 - size);
    case PopupAxisRule::End:
      return qp_keep_within(p1 - size - scale_dip64(h.dip, dpi), w0, w1 - size);
  }
  return p0;
}

}  // namespace

QueuePlaceCase choose_queue_place_case(const QueuePlaceChoice& choice) {
  if (choice.own_place_usable) return QueuePlaceCase::OwnPlace;
  if (choice.placement == QueuePlacement::Own) return QueuePlaceCase::OwnPlacement;
  if (choice.open_in_popup && choice.popup_rect) return QueuePlaceCase::BesidePopup;
  if (choice.pinned && choice.would_be_popup_rect) return QueuePlaceCase::BesideWouldBePopup;
  return QueuePlaceCase::TrayCorner;
}

double queue_card_height_dip(std::uint32_t visible_rows, bool more) {
  return std::max<std::uint32_t>(visible_rows, 1) * kQueueRowDip + 36 + (more ? 28 : 0);
}

std::int32_t queue_full_card_height(std::uint32_t queue_shown, std::uint32_t dpi) {
  const double h = queue_shown == 0 ? 104 : std::min<std::uint32_t>(queue_shown, 5) * kQueueRowDip + 64;
  return scale_dip(std::max(h, 118.0), dpi);
}

std::int32_t queue_window_width(std::int64_t base_width, std::int32_t work_width, std::uint32_t dpi) {
  const std::int64_t least = scale_dip64(kQueueMinWidthDip, dpi);
  return saturate_i32(std::min<std::int64_t>(std::max(work_width, 0), std::max(base_width, least)));
}

std::int64_t would_be_popup_width(std::int32_t work_width, std::uint32_t dpi, std::optional<std::uint32_t> popup_width,
                                  const FrameInsets& popup_insets) {
  const double d = dpi == 0 ? kUnscaledDpi : dpi;
  const double work_dip = static_cast<double>(work_width) * kUnscaledDpi / d;
  const double wanted = popup_width ? std::max(400.0, static_cast<double>(*popup_width)) : 400.0;
  const double dip = std::min(std::max(work_dip * 0.5, 400.0), wanted);
  return std::max<std::int64_t>(scale_dip64(dip, dpi) - popup_insets.left - popup_insets.right, 0);
}

QueueSpotDragged holds_of_place(QueuePlace place) {
  using R = PopupAxisRule;
  switch (place) {
    case QueuePlace::Above: return {qp_hold(R::Start), qp_hold(R::Before)};
    case QueuePlace::Below: return {qp_hold(R::Start), qp_hold(R::After)};
    case QueuePlace::LeftTop: return {qp_hold(R::Before), qp_hold(R::Start)};
    case QueuePlace::LeftBottom: return {qp_hold(R::Before), qp_hold(R::End)};
    case QueuePlace::RightTop: return {qp_hold(R::After), qp_hold(R::Start)};
    case QueuePlace::RightBottom: return {qp_hold(R::After), qp_hold(R::End)};
  }
  return {qp_hold(R::Start), qp_hold(R::Before)};
}

ScreenRect spot_rect(const PopupAxisHold& x_hold, const PopupAxisHold& y_hold, const ScreenRect& popup,
                     const ScreenRect& work, std::int32_t width, std::int32_t height, std::int32_t gap,
                     std::uint32_t dpi) {
  const auto x = qp_spot_axis(x_hold, popup.x, right_of(popup), work.x, right_of(work), width, gap, dpi);
  const auto y = qp_spot_axis(y_hold, popup.y, bottom_of(popup), work.y, bottom_of(work), height, gap, dpi);
  return saturated_rect(x, y, width, height);
}

ScreenRect auto_beside_popup(const ScreenRect& popup, const ScreenRect& work, std::int32_t width, std::int32_t height,
                             std::int32_t gap, const std::optional<ScreenRect>& keep_clear) {
  const std::optional<ScreenRect> keep = keep_clear ? intersect_rect(*keep_clear, work) : std::nullopt;
  const std::int64_t w = width, h = height;
  const auto rect = [&](std::int64_t x, std::int64_t y) { return saturated_rect(x, y, w, h); };
  const auto clear = [&](const ScreenRect& r) { return !qp_overlaps(r, keep); };

  const ScreenRect above = rect(popup.x, std::int64_t{popup.y} - gap - h);
  if (above.y >= work.y && clear(above)) return above;
  const ScreenRect below = rect(popup.x, bottom_of(popup) + gap);
  if (bottom_of(below) <= bottom_of(work) && clear(below)) return below;

  const std::int64_t right_x = right_of(popup) + gap, left_x = std::int64_t{popup.x} - gap - w;
  const std::int64_t right_room = right_of(work) - right_x, left_room = std::int64_t{popup.x} - gap - work.x;
  const std::int64_t side_y = qp_keep_within(popup.y, work.y, bottom_of(work) - h);
  struct Side { std::int64_t x, room; };
  std::array<Side, 2> sides{Side{right_x, right_room}, Side{left_x, left_room}};
  if (left_room > right_room) std::swap(sides[0], sides[1]);
  for (const auto& side : sides) {
    if (side.room < w) continue;
    const ScreenRect r = rect(qp_keep_within(side.x, work.x, right_of(work) - w), side_y);
    if (clear(r)) return r;
  }

  const auto kept = [&](std::int64_t x, std::int64_t y) {
    return rect(qp_keep_within(x, work.x, right_of(work) - w), qp_keep_within(y, work.y, bottom_of(work) - h));
  };
  const std::array<ScreenRect, 4> last{kept(popup.x, bottom_of(popup) + gap), kept(popup.x, std::int64_t{popup.y} - gap - h),
                                       kept(right_x, popup.y), kept(left_x, popup.y)};
  const ScreenRect* best = &last[0];
  for (const auto& r : last)
    if (qp_overlap_area(r, popup) < qp_overlap_area(*best, popup)) best = &r;
  return *best;
}

ScreenRect place_beside_popup(const std::optional<QueuePopupSpot>& spot, const ScreenRect& popup,
                              const ScreenRect& work, std::int32_t width, std::int32_t height,
                              std::int32_t full_height, std::uint32_t dpi,
                              const std::optional<ScreenRect>& keep_clear) {
  const std::int32_t gap = scale_dip(kQueueGapDip, dpi);
  if (!spot) return auto_beside_popup(popup, work, width, height, gap, keep_clear);
  QueueSpotDragged holds;
  if (const auto* place = std::get_if<QueueSpotPlace>(&*spot)) {
    if (place->place == QueuePlace::Above) return auto_beside_popup(popup, work, width, height, gap, keep_clear);
    holds = holds_of_place(place->place);
  } else {
    holds = std::get<QueueSpotDragged>(*spot);
  }
  const auto at = [&](const QueueSpotDragged& s, std::int32_t h) {
    return spot_rect(s.x, s.y, popup, work, width, h, gap, dpi);
  };
  const ScreenRect first = at(holds, height);
  if (qp_fits(first, work, popup)) return first;

  const bool out_sideways = first.x < work.x || right_of(first) > right_of(work);
  const bool out_vertically = first.y < work.y || bottom_of(first) > bottom_of(work);
  const bool both = qp_before_or_after(holds.x) && qp_before_or_after(holds.y);
  const PopupAxisHold y_inside = qp_as_alignment(holds.y);
  std::vector<QueueSpotDragged> alternatives;
  if (out_sideways && qp_before_or_after(holds.x)) {
    const PopupAxisHold align = qp_hold(holds.x.rule == PopupAxisRule::Before ? PopupAxisRule::Start : PopupAxisRule::End);
    const std::uint32_t share = qp_before_or_after(holds.y) ? holds.y.share : 0;
    const QueueSpotDragged above{align, qp_hold(PopupAxisRule::Before, share)};
    const QueueSpotDragged below{align, qp_hold(PopupAxisRule::After, share)};
    const bool above_first = holds.y.rule == PopupAxisRule::Before || holds.y.rule == PopupAxisRule::Start;
    alternatives.push_back(above_first ? above : below);
    alternatives.push_back(above_first ? below : above);
    alternatives.push_back({qp_mirrored(holds.x), out_vertically ? qp_mirrored(holds.y) : holds.y});
    if (both) {
      alternatives.push_back({holds.x, y_inside});
      alternatives.push_back({qp_mirrored(holds.x), y_inside});
    }
  } else if (out_vertically) {
    alternatives.push_back({holds.x, qp_mirrored(holds.y)});
    if (both) alternatives.push_back({holds.x, y_inside});
  }

  if (qp_before_or_after(holds.x)) {
    for (const auto& alt : alternatives) {
      if (qp_before_or_after(alt.x) || !qp_fits(at(alt, full_height), work, popup)) continue;
      if (const ScreenRect r = at(alt, height); qp_fits(r, work, popup)) return r;
      break;
    }
  }
  for (const auto& alt : alternatives)
    if (const ScreenRect r = at(alt, height); qp_fits(r, work, popup)) return r;

  using R = PopupAxisRule;
  const std::array<QueueSpotDragged, 4> fallbacks{QueueSpotDragged{qp_hold(R::Start), qp_hold(R::After)},
                                                  QueueSpotDragged{qp_hold(R::Start), qp_hold(R::Before)},
                                                  QueueSpotDragged{qp_hold(R::After), qp_hold(R::Start)},
                                                  QueueSpotDragged{qp_hold(R::Before), qp_hold(R::Start)}};
  for (const auto& alt : fallbacks)
    if (const ScreenRect r = at(alt, height); qp_fits(r, work, popup)) return r;
  return auto_beside_popup(popup, work, width, height, gap, keep_clear);
}

ScreenRect own_place_rect(const ScreenRect& work, std::uint32_t dpi, std::int32_t dip_x, std::int32_t dip_y,
                          std::int32_t width, std::int32_t height) {
  const std::int64_t x = std::int64_t{work.x} + scale_dip64(dip_x, dpi);
  const std::int64_t y = std::int64_t{work.y} + scale_dip64(dip_y, dpi);
  return saturated_rect(qp_keep_within(x, work.x, std::max<std::int64_t>(work.x, right_of(work) - width)),
                        qp_keep_within(y, work.y, std::max<std::int64_t>(work.y, bottom_of(work) - height)), width,
                        height);
}

ScreenRect own_held_rect(const ScreenRect& work, std::uint32_t dpi, const QueueSpotHold& held, std::int32_t width,
                         std::int32_t height) {
  const auto axis = [&](const AxisHold& a, std::int64_t start, std::int64_t size) {
    const std::int64_t anchor =
        a.from == AxisOrigin::Start ? start : a.from == AxisOrigin::Center ? start + size / 2 : start + size;
    const std::int64_t direction = a.from == AxisOrigin::End ? -1 : 1;
    return anchor + direction * (scale_dip64(a.dip, dpi) + (a.past_margin ? 8 : 0));
  };
  std::int64_t x = axis(held.x, work.x, work.width);
  if (held.x.from == AxisOrigin::End) x -= width;
  std::int64_t y = axis(held.y, work.y, work.height);
  if (held.bottom_edge) y -= height;
  return saturated_rect(qp_keep_within(x, work.x, right_of(work) - width),
                        qp_keep_within(y, work.y, bottom_of(work) - height), width, height);
}

ScreenRect queue_own_rect(const MonitorContext& monitor, Placement placement,
                          const std::optional<CustomPopupPosition>& position, const std::optional<QueueSpotHold>& hold,
                          std::int32_t width, std::int32_t height, const FrameInsets& borders) {
  const std::uint32_t dpi = monitor.dpi == 0 ? kUnscaledDpi : monitor.dpi;
  const ScreenRect& work = monitor.work_area;
  if (placement == Placement::Custom && position) {
    if (hold) return own_held_rect(work, dpi, *hold, width, height);
    return own_place_rect(work, dpi, position->dip_x, position->dip_y, width, height);
  }
  if (placement == Placement::Custom || placement == Placement::Cursor || placement == Placement::Focus)
    placement = Placement::BottomRight;
  const double scale = static_cast<double>(kUnscaledDpi) / dpi;
  const DipSize box{(static_cast<double>(width) + borders.left + borders.right) * scale,
                    (static_cast<double>(height) + borders.top + borders.bottom) * scale};
  const ScreenRect placed = place_window_rect(monitor, placement, box);
  const std::int64_t w = std::max<std::int64_t>(0, std::int64_t{placed.width} - borders.left - borders.right);
  const std::int64_t h = std::max<std::int64_t>(0, std::int64_t{placed.height} - borders.top - borders.bottom);
  const std::int64_t x = std::clamp<std::int64_t>(std::int64_t{placed.x} + borders.left, work.x,
                                                  std::max<std::int64_t>(work.x, right_of(work) - w));
  const std::int64_t y = std::clamp<std::int64_t>(std::int64_t{placed.y} + borders.top, work.y,
                                                  std::max<std::int64_t>(work.y, bottom_of(work) - h));
  return saturated_rect(x, y, w, h);
}

ScreenRect queue_tray_corner_rect(const ScreenRect& work, std::uint32_t dpi, std::int32_t width, std::int32_t height,
                                  const FrameInsets& popup_insets) {
  const std::int64_t margin = scale_dip64(kQueueTrayMarginDip, dpi);
  return saturated_rect(std::max<std::int64_t>(work.x, right_of(work) - width - margin - popup_insets.right),
                        std::max<std::int64_t>(work.y, bottom_of(work) - height - margin - popup_insets.bottom),
                        width, height);
}

}  // namespace qm::core
