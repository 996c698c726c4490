#include "platform/field_overlay/overlay_painting.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qm::platform {
namespace {

std::uint32_t effective_dpi(std::uint32_t dpi) { return dpi == 0 ? core::kUnscaledDpi : dpi; }

core::ScreenRect canvas_rect(const OverlayCanvas& canvas) { return {canvas.x, canvas.y, canvas.width, canvas.height}; }

// The part of a screen rectangle that lies on the canvas, in screen coordinates.
std::optional<core::ScreenRect> on_canvas(const OverlayCanvas& canvas, std::int64_t x, std::int64_t y,
                                          std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return core::intersect_rect(core::saturated_rect(x, y, width, height), canvas_rect(canvas));
}

std::uint32_t& pixel_at(const OverlayCanvas& canvas, std::int64_t screen_x, std::int64_t screen_y) {
  return canvas.pixels[static_cast<std::size_t>((screen_y - canvas.y) * canvas.width + (screen_x - canvas.x))];
}

void fill(const OverlayCanvas& canvas, const core::ScreenRect& rect, std::uint32_t colour) {
  const auto part = on_canvas(canvas, rect.x, rect.y, rect.width, rect.height);
  if (!part) return;
  for (std::int64_t y = part->y; y < core::bottom_of(*part); ++y) {
    std::uint32_t* row = &pixel_at(canvas, part->x, y);
    std::fill(row, row + part->width, colour);
  }
}

std::uint32_t blend(std::uint32_t pixel, std::uint32_t colour, double coverage) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double from = static_cast<double>((pixel >> shift) & 0xFFu);
    const double to = static_cast<double>((colour >> shift) & 0xFFu);
    // The blend lies between two channel values, so it is never negative: adding a half and
    // truncating rounds halves away from zero.
    const double value = std::clamp((to - from) * coverage + from + 0.5, 0.0, 255.0);
    out |= static_cast<std::uint32_t>(value) << shift;
  }
  return out;
}

// The padlock, written without blending; rows and columns outside the field stay as they are.
void draw_padlock(const OverlayCanvas& canvas, const core::ScreenRect& field) {
  const double scale = effective_dpi(canvas.dpi) / 96.0;
  std::int64_t n = core::round_length(14.0 * scale);
  if (n < 7) n = 6;
  const std::int64_t margin = core::round_length(3.0 * scale);
  const double size = static_cast<double>(n);
  const double centre_column = (size - 1.0) / 2.0;
  const std::int64_t split_row = core::round_length(0.45 * size);
  const std::int64_t inset = core::round_length(0.12 * size);
  const double keyhole_radius = std::max(0.09 * size, 0.8);
  const double keyhole_row = (size - static_cast<double>(split_row)) / 2.0 + static_cast<double>(split_row) - 0.5;
  const double shackle_inner = 0.18 * size;
  const double shackle_outer = 0.32 * size;

  const std::int64_t left = std::int64_t{field.x} + field.width - n - margin;
  const std::int64_t top = field.height < n + 2 * margin ? field.y + (field.height - n) / 2 : std::int64_t{field.y} + margin;
  const auto inside = on_canvas(canvas, field.x, field.y, field.width, field.height);
  if (!inside) return;
  for (std::int64_t row = 0; row < n; ++row) {
    const std::int64_t y = top + row;
    if (y < inside->y || y >= core::bottom_of(*inside)) continue;
    for (std::int64_t column = 0; column < n; ++column) {
      const std::int64_t x = left + column;
      if (x < inside->x || x >= core::right_of(*inside)) continue;
      const double c = static_cast<double>(column);
      const double w = static_cast<double>(row);
      bool set = false;
      if (row >= split_row) {
        set = column >= inset && column <= n - 1 - inset &&
              std::hypot(c - centre_column, w - keyhole_row) > keyhole_radius;
      } else {
        const double distance = std::hypot(c - centre_column, w - static_cast<double>(split_row));
        set = distance >= shackle_inner && distance <= shackle_outer;
      }
      if (set) pixel_at(canvas, x, y) = kOverlayPasswordAmber;
    }
  }
}

// The rectangles of exactly clear pixels within an ordinary field: a run of a row that continues
// one of the row above at the same left edge and width makes that hole a row taller.
void collect_holes(const OverlayCanvas& canvas, const core::ScreenRect& field, std::vector<core::ScreenRect>& holes) {
  const auto part = on_canvas(canvas, field.x, field.y, field.width, field.height);
  if (!part) return;
  const std::size_t first_hole = holes.size();
  for (std::int64_t y = part->y; y < core::bottom_of(*part); ++y) {
    const std::int32_t row_y = static_cast<std::int32_t>(y - canvas.y);
    std::int64_t x = part->x;
    while (x < core::right_of(*part)) {
      if (pixel_at(canvas, x, y) != kOverlayClear) {
        ++x;
        continue;
      }
      const std::int64_t run_start = x;
      while (x < core::right_of(*part) && pixel_at(canvas, x, y) == kOverlayClear) ++x;
      const auto run_left = static_cast<std::int32_t>(run_start - canvas.x);
      const auto run_width = static_cast<std::int32_t>(x - run_start);
      const auto continued = std::find_if(holes.begin() + static_cast<std::ptrdiff_t>(first_hole), holes.end(),
                                          [&](const core::ScreenRect& hole) {
                                            return hole.x == run_left && hole.width == run_width &&
                                                   hole.y + hole.height == row_y;
                                          });
      if (continued != holes.end()) {
        ++continued->height;
      } else {
        holes.push_back({run_left, row_y, run_width, 1});
      }
    }
  }
}

struct RingShape {
  double outset, width, radius;
};

}  // namespace

void draw_field_ring(const OverlayCanvas& canvas, const core::ScreenRect& field, double outset, double width,
                     double radius, std::uint32_t colour) {
  const double grow = outset + width;
  const double half_width = field.width / 2.0;
  const double half_height = field.height / 2.0;
  const double corner = std::max(std::min({radius, half_width + grow, half_height + grow}), 0.0);
  const std::int64_t reach = static_cast<std::int64_t>(std::ceil(grow)) + 1;
  const auto touched = on_canvas(canvas, field.x - reach, field.y - reach, std::int64_t{field.width} + 2 * reach,
                                 std::int64_t{field.height} + 2 * reach);
  if (!touched) return;
  const double centre_x = field.x + half_width;
  const double centre_y = field.y + half_height;
  const double straight_x = half_width + grow - corner;
  const double straight_y = half_height + grow - corner;
  // Pixels deeper inside than the band's inner edge (the outer shape shrunk by width + 0.5)
  // cannot be covered: on each row the columns of that inner shape are stepped over.
  const double inset = width + 0.5;
  const double inner_x = half_width + grow - inset;
  const double inner_y = half_height + grow - inset;
  const double inner_corner = std::max(corner - inset, 0.0);
  for (std::int64_t y = touched->y; y < core::bottom_of(*touched); ++y) {
    const double qy = std::abs(static_cast<double>(y) + 0.5 - centre_y) - straight_y;
    double inner_reach = -1.0;  // none of the row is inside
    if (inner_x > 0.0 && inner_y > 0.0) {
      const double dy = std::abs(static_cast<double>(y) + 0.5 - centre_y) - (inner_y - inner_corner);
      if (dy <= 0.0) {
        inner_reach = inner_x;
      } else if (dy < inner_corner) {
        inner_reach = inner_x - inner_corner + std::sqrt(inner_corner * inner_corner - dy * dy);
      }
      inner_reach -= 1e-9;
    }
    // Beyond the outer shape grown by half a pixel nothing is covered either.
    const double outer_dy = std::abs(static_cast<double>(y) + 0.5 - centre_y) - straight_y;
    double outer_reach = half_width + grow + 0.5;
    if (outer_dy > 0.0) {
      const double round_corner = corner + 0.5;
      if (outer_dy >= round_corner) continue;
      outer_reach = straight_x + std::sqrt(round_corner * round_corner - outer_dy * outer_dy);
    }
    const std::int64_t first_x =
        std::max<std::int64_t>(touched->x, static_cast<std::int64_t>(std::floor(centre_x - outer_reach - 0.5)));
    const std::int64_t end_x =
        std::min<std::int64_t>(core::right_of(*touched), static_cast<std::int64_t>(std::ceil(centre_x + outer_reach)) + 1);
    std::uint32_t* row = canvas.pixels.data() + static_cast<std::size_t>((y - canvas.y) * canvas.width);
    for (std::int64_t x = first_x; x < end_x; ++x) {
      const double offset_x = static_cast<double>(x) + 0.5 - centre_x;
      if (std::abs(offset_x) < inner_reach) {
        // On to the first column past the inner shape on the right.
        const auto next = static_cast<std::int64_t>(std::ceil(centre_x + inner_reach - 0.5));
        if (next > x) x = next - 1;
        continue;
      }
      const double qx = std::abs(offset_x) - straight_x;
      const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
      const double distance = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - corner;
      const double coverage = std::min({0.5 - distance, distance + width + 0.5, 1.0});
      if (coverage <= 0.0) continue;
      std::uint32_t& pixel = row[x - canvas.x];
      pixel = coverage >= 1.0 ? colour : blend(pixel, colour, coverage);
    }
  }
}

std::vector<core::ScreenRect> paint_field_overlay(const OverlayCanvas& canvas, std::span<const MarkedField> fields,
                                                  const OverlayLook& look) {
  std::vector<core::ScreenRect> holes;
  if (canvas.width <= 0 || canvas.height <= 0 ||
      canvas.pixels.size() < static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height)) {
    return holes;
  }
  const std::uint32_t dim = look.dimmed ? kOverlayDim : kOverlayClear;
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), dim);

  const double s = effective_dpi(canvas.dpi) / 96.0;
  const double hairline = std::max(s, 1.0);
  const RingShape outer{2 * s + std::max(2 * s, 1.0), hairline, 8 * s + hairline};
  const RingShape inner{std::max(2 * s - hairline, 0.0), std::min(2 * s, hairline),
                        std::max(8 * s - std::max(2 * s, 1.0), 0.0)};
  const RingShape main{2 * s, std::max(2 * s, 1.0), 8 * s};

  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    const core::ScreenRect rect{it->x, it->y, it->width, it->height};
    if (rect.width <= 0 || rect.height <= 0) continue;
    draw_field_ring(canvas, rect, outer.outset, outer.width, outer.radius, kOverlayHairline);
    draw_field_ring(canvas, rect, inner.outset, inner.width, inner.radius, kOverlayHairline);
    draw_field_ring(canvas, rect, main.outset, main.width, main.radius,
                    it->password ? kOverlayPasswordAmber : look.ring_colour);
    if (it->password) {
      fill(canvas, rect, dim);
      draw_padlock(canvas, rect);
    } else {
      fill(canvas, rect, kOverlayClear);
    }
    for (const core::ScreenRect& cut : it->cuts) fill(canvas, cut, dim);
  }

  for (const MarkedField& field : fields) {
    if (!field.password && field.width > 0 && field.height > 0) {
      collect_holes(canvas, {field.x, field.y, field.width, field.height}, holes);
    }
  }
  return holes;
}

}  // namespace qm::platform
