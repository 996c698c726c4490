#include "core/placement/notice_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qm::core {

namespace {

bool left_corner(Corner c) { return c == Corner::kTopLeft || c == Corner::kBottomLeft; }
bool top_corner(Corner c) { return c == Corner::kTopLeft || c == Corner::kTopRight; }

std::int64_t rnd(double value) { return round_px(value); }

std::int64_t held_u32(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, 4'294'967'295); }

struct Shift {
  std::int64_t dx = 0, dy = 0;
};

// Moves the window off the queue window when its card covers it: up, down, left, right, the
// first that keeps the window in the work area unless a later one is strictly shorter.
void keep_clear_of_queue(const ScreenRect& queue, const ScreenRect& work, std::int64_t& x, std::int64_t& y,
                         std::int64_t w, std::int64_t h, std::uint32_t width_dip, Corner corner,
                         NoticeCardFunction card) {
  const NoticeCardRect c = card(corner, width_dip);
  const double g = width_dip == 0 ? 0 : static_cast<double>(w) / width_dip;
  const std::int64_t left = x + rnd(c.x * g);
  const std::int64_t top = y + rnd(c.y * g);
  const std::int64_t right = left + rnd(c.width * g);
  const std::int64_t bottom = top + rnd(c.height * g);
  const std::int64_t qx = queue.x, qy = queue.y, qr = right_of(queue), qb = bottom_of(queue);
  if (!(std::max(left, qx) < std::min(right, qr) && std::max(top, qy) < std::min(bottom, qb))) return;
  const std::int64_t gap = rnd(8 * g);
  const std::array<Shift, 4> moves{{{0, qy - gap - bottom}, {0, qb + gap - top}, {qx - gap - right, 0},
                                    {qr + gap - left, 0}}};
  std::optional<Shift> best;
  for (const Shift& m : moves) {
    const std::int64_t mx = x + m.dx, my = y + m.dy;
    const bool fits = my >= work.y && my + h <= bottom_of(work) && mx + w <= right_of(work) && mx >= work.x;
    if (!fits) continue;
    if (!best || std::llabs(m.dx) + std::llabs(m.dy) < std::llabs(best->dx) + std::llabs(best->dy)) best = m;
  }
  if (!best) return;
  x += best->dx;
  y += best->dy;
}

}  // namespace

NoticeCardRect toast_card_rect(Corner, double window_width_dip) { return {0, 0, window_width_dip, kToastHeightDip}; }

NoticeCardRect reminder_card_rect(Corner corner, double window_width_dip) {
  return {15, top_corner(corner) ? 15.0 : 33.0, window_width_dip - 30, 120};
}

NoticeWindowPlace notice_window_place(const TrayAnchor& anchor, const std::optional<NoticeWindowSurroundings>& around,
                                      double height_dip, NoticeCardFunction card) {
  const ScreenRect& work = anchor.context.work_area;
  const double d = anchor.context.dpi == 0 ? kUnscaledDpi : anchor.context.dpi;
  const std::int64_t aw = work.width;
  const std::int64_t margin = rnd(15 * d / 96);

  std::int64_t width_dip = 430;
  std::int64_t offx = margin, offy = margin;
  if (around) {
    const double maxw = std::max(static_cast<double>(aw) * 96 / d * 0.5, 400.0);
    const double cw = std::min(maxw, std::max(400.0, static_cast<double>(around->popup_width.value_or(400))));
    const FrameInsets& in = around->popup_insets;
    std::int64_t wpx = rnd(cw * d / 96) - (std::int64_t{in.left} + in.right);
    wpx = std::max(wpx, rnd(360 * d / 96));
    wpx = std::max<std::int64_t>(wpx, 0);
    wpx = std::min(wpx, std::max<std::int64_t>(aw, 0));
    const std::int64_t fitted = held_u32(rnd(static_cast<double>(wpx) * 96 / d));
    const std::int64_t room = held_u32(std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor(static_cast<double>(aw) * 96 / d)) - 30));
    width_dip = std::min(fitted, room) + 30;
    offx = in.right + rnd(8 * d / 96);
    offy = in.bottom + rnd(8 * d / 96);
  }
  const auto width_u32 = static_cast<std::uint32_t>(std::min<std::int64_t>(width_dip, 4'294'967'295));
  const std::int64_t w = rnd(static_cast<double>(width_dip) * d / 96);
  const std::int64_t h = rnd(height_dip * d / 96);
  const std::int64_t ox = std::max<std::int64_t>(0, offx - margin);
  const std::int64_t oy = std::max<std::int64_t>(0, offy - margin);
  const Corner k = anchor.corner;
  std::int64_t x = left_corner(k) ? work.x + ox : right_of(work) - ox - w;
  std::int64_t y = top_corner(k) ? work.y + oy : bottom_of(work) - h - oy;
  x = std::max<std::int64_t>(x, work.x);
  y = std::max<std::int64_t>(y, work.y);
  if (around && around->queue_window) keep_clear_of_queue(*around->queue_window, work, x, y, w, h, width_u32, k, card);
  return {saturated_rect(x, y, w, h), width_u32, k};
}

ScreenRect pick_bar_area(const MonitorContext& monitor) {
  const ScreenRect& work = monitor.work_area;
  const std::int32_t width = scale_dip(kPickBarWidthDip, monitor.dpi);
  const std::int32_t height = scale_dip(96, monitor.dpi);
  const std::int64_t left = std::max<std::int64_t>(work.x, work.x + (std::int64_t{work.width} - width) / 2);
  return saturated_rect(left, work.y, width, height);
}

}  // namespace qm::core
