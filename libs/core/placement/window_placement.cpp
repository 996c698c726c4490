#include "core/placement/window_placement.h"

#include <algorithm>

namespace qm::core {

namespace {

constexpr double kFocusGapDip = 6;
constexpr DipSize kFieldSearchBoxDip{400, 280};
constexpr DipSize kNoticeCardDip{168, 80};

// The work area's edges and the scaled window size, all in 64 bits.
struct WorkFrame {
  std::int64_t left, top, right, bottom, width, height;
  std::int64_t w, h;  // the window
};

WorkFrame frame_of(const MonitorContext& context, DipSize size) {
  const ScreenRect& a = context.work_area;
  return {a.x, a.y, right_of(a), bottom_of(a), a.width, a.height,
          scale_dip64(size.width, context.dpi), scale_dip64(size.height, context.dpi)};
}

// Left of a window that starts at `anchor` and moves left when it would pass the right margin.
std::int64_t left_from(const WorkFrame& f, std::int64_t anchor) {
  const std::int64_t left = anchor + f.w <= f.right - kPlacementMargin ? anchor : f.right - kPlacementMargin - f.w;
  return std::max(left, f.left + kPlacementMargin);
}

ScreenRect at_cursor(const WorkFrame& f, const MonitorContext& context) {
  const std::int64_t py = context.pointer_y;
  const std::int64_t below = py + f.h <= f.bottom - kPlacementMargin ? py : py - f.h;
  return saturated_rect(left_from(f, context.pointer_x), std::max(below, f.top + kPlacementMargin), f.w, f.h);
}

ScreenRect at_focus(const WorkFrame& f, const MonitorContext& context, const ScreenRect& focus) {
  const std::int64_t gap = scale_dip64(kFocusGapDip, context.dpi);
  const std::int64_t preferred = bottom_of(focus) + gap;
  const std::int64_t top =
      preferred + f.h <= f.bottom - kPlacementMargin ? preferred : std::int64_t{focus.y} - gap - f.h;
  return saturated_rect(left_from(f, focus.x), std::max(top, f.top + kPlacementMargin), f.w, f.h);
}

enum class Column : std::uint8_t { kLeft, kCentre, kRight };
enum class Row : std::uint8_t { kTop, kMiddle, kBottom };

struct Anchor {
  Column column;
  Row row;
};

Anchor anchor_of(Placement kind) {
  switch (kind) {
    case Placement::TopCenter: return {Column::kCentre, Row::kTop};
    case Placement::TopRight: return {Column::kRight, Row::kTop};
    case Placement::BottomRight: return {Column::kRight, Row::kBottom};
    case Placement::TopLeft: return {Column::kLeft, Row::kTop};
    case Placement::MiddleLeft: return {Column::kLeft, Row::kMiddle};
    case Placement::MiddleRight: return {Column::kRight, Row::kMiddle};
    case Placement::BottomLeft: return {Column::kLeft, Row::kBottom};
    case Placement::BottomCenter: return {Column::kCentre, Row::kBottom};
    default: return {Column::kCentre, Row::kMiddle};  // center, focus without a field, custom
  }
}

ScreenRect at_anchor(const WorkFrame& f, Anchor anchor) {
  std::int64_t x = f.left + (f.width - f.w) / 2;
  if (anchor.column == Column::kLeft) x = f.left + kPlacementMargin;
  if (anchor.column == Column::kRight) x = f.right - f.w - kPlacementMargin;
  std::int64_t y = f.top + (f.height - f.h) / 2;
  if (anchor.row == Row::kTop) y = f.top + kPlacementMargin;
  if (anchor.row == Row::kBottom) y = f.bottom - f.h - kPlacementMargin;
  return saturated_rect(std::max(x, f.left + kPlacementMargin), std::max(y, f.top + kPlacementMargin), f.w, f.h);
}

// Caps at the upper bound first, then raises to the lower one.
std::int64_t keep_within(std::int64_t value, std::int64_t lower, std::int64_t upper) {
  return std::max(std::min(value, std::max(lower, upper)), lower);
}

}  // namespace

ScreenRect place_window_rect(const MonitorContext& context, Placement kind, DipSize size) {
  const WorkFrame f = frame_of(context, size);
  if (kind == Placement::Cursor) return at_cursor(f, context);
  if (kind == Placement::Focus && context.focus_rect) return at_focus(f, context, *context.focus_rect);
  return at_anchor(f, anchor_of(kind));
}

ScreenRect place_in_corner(const MonitorContext& context, Corner corner, DipSize size) {
  const WorkFrame f = frame_of(context, size);
  const auto bits = static_cast<std::uint8_t>(corner);
  const std::int64_t x =
      (bits & 1) ? std::max(f.right - f.w - kPlacementMargin, f.left + kPlacementMargin) : f.left + kPlacementMargin;
  const std::int64_t y =
      (bits & 2) ? std::max(f.bottom - f.h - kPlacementMargin, f.top + kPlacementMargin) : f.top + kPlacementMargin;
  return saturated_rect(x, y, f.w, f.h);
}

FieldSearchBox place_field_search_box(const MonitorContext& context, const ScreenRect& caret) {
  const WorkFrame f = frame_of(context, kFieldSearchBoxDip);
  const std::int64_t d4 = scale_dip64(4, context.dpi);
  const std::int64_t d8 = scale_dip64(8, context.dpi);
  const std::int64_t d16 = scale_dip64(16, context.dpi);
  std::int64_t top = bottom_of(caret) + d4 - d8;
  bool above = false;
  if (top + f.h > f.bottom && std::int64_t{caret.y} - d4 - f.h >= f.top) {
    top = std::int64_t{caret.y} - d4 - f.h + d8;
    above = true;
  }
  const std::int64_t x = keep_within(std::int64_t{caret.x} - d16, f.left, f.right - f.w);
  const std::int64_t y = keep_within(top, f.top, f.bottom - f.h);
  return {saturated_rect(x, y, f.w, f.h), above};
}

ScreenRect center_notice_rect(const MonitorContext& context, const ScreenRect& on) {
  const WorkFrame f = frame_of(context, kNoticeCardDip);
  const std::int64_t x = std::int64_t{on.x} + (std::int64_t{on.width} - f.w) / 2;
  const std::int64_t y = std::int64_t{on.y} + (std::int64_t{on.height} - f.h) / 2;
  return saturated_rect(keep_within(x, f.left, f.right - f.w), keep_within(y, f.top, f.bottom - f.h), f.w, f.h);
}

}  // namespace qm::core
