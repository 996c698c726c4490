#include "core/screen_pick/screen_pick.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qm::core {

namespace {

constexpr int kCentre = 7;
constexpr std::uint32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

std::int32_t scaled(double base, double scale, std::int32_t at_least) {
  return std::max(at_least, static_cast<std::int32_t>(std::round(base * scale)));
}

void fill(std::span<std::uint32_t> image, std::int32_t width, std::int32_t height, const PickRect& r,
          std::uint32_t colour) {
  const std::int32_t left = std::max(r.left, 0), right = std::min(r.right, width);
  const std::int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, height);
  if (left >= right) return;
  for (std::int32_t y = top; y < bottom; ++y)
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(y) * width + left, right - left, colour);
}

}  // namespace

MagnifierLayout screen_pick_layout(std::int32_t cx, std::int32_t cy, std::uint32_t dpi, const PickRect& monitor) {
  const double scale = (dpi == 0 ? 96 : dpi) / 96.0;
  MagnifierLayout l;
  l.cell = static_cast<std::int32_t>(std::round(9 * scale));
  if (l.cell < 6) l.cell = 5;
  l.border = scaled(1, scale, 1);
  l.label = scaled(28, scale, 1);
  l.gap = scaled(20, scale, 1);
  l.font = scaled(13, scale, 1);
  const std::int32_t side = l.side();
  std::int32_t left = cx + l.gap;
  if (cx + l.gap + side > monitor.right) left = cx - l.gap - side;
  left = std::max(left, monitor.left);
  std::int32_t top = cy + l.gap;
  if (cy + l.gap + side + l.label > monitor.bottom) top = cy - l.gap - (side + l.label);
  top = std::max(top, monitor.top);
  l.box = {left, top, left + side, top + side + l.label};
  return l;
}

std::optional<std::uint32_t> pick_pixel(const PickCopy& copy, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= copy.width || y >= copy.height) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(y) * copy.width + x;
  if (at >= copy.pixels.size()) return std::nullopt;
  return copy.pixels[at] & 0xFFFFFF;
}

void draw_frame(std::span<std::uint32_t> image, std::int32_t width, std::int32_t height, const PickRect& frame,
                std::uint32_t colour) {
  if (frame.width() <= 0 || frame.height() <= 0) return;
  fill(image, width, height, {frame.left, frame.top, frame.right, frame.top + 1}, colour);
  fill(image, width, height, {frame.left, frame.bottom - 1, frame.right, frame.bottom}, colour);
  fill(image, width, height, {frame.left, frame.top, frame.left + 1, frame.bottom}, colour);
  fill(image, width, height, {frame.right - 1, frame.top, frame.right, frame.bottom}, colour);
}

std::vector<std::uint32_t> screen_pick_box_image(const PickCopy& copy, std::int32_t cx, std::int32_t cy,
                                                 const MagnifierLayout& l) {
  std::vector<std::uint32_t> image;
  screen_pick_box_image(copy, cx, cy, l, image);
  return image;
}

void screen_pick_box_image(const PickCopy& copy, std::int32_t cx, std::int32_t cy, const MagnifierLayout& l,
                           std::vector<std::uint32_t>& image) {
  const std::int32_t side = l.side();
  const std::int32_t width = side, height = side + l.label;
  // The background where the grid does not go: the frame around it and the label strip.
  image.resize(static_cast<std::size_t>(width) * height);
  const std::int32_t grid_end = l.border + kPickGrid * l.cell;
  fill(image, width, height, {0, 0, width, l.border}, kPickBoxBackground);
  fill(image, width, height, {0, grid_end, width, height}, kPickBoxBackground);
  fill(image, width, height, {0, l.border, l.border, grid_end}, kPickBoxBackground);
  fill(image, width, height, {grid_end, l.border, width, grid_end}, kPickBoxBackground);
  const bool lines = l.cell >= 8;
  const std::int32_t area = lines ? l.cell - 1 : l.cell;  // the sample's part of a cell
  // Row by row: each cell's sample across its area, then its grid line; a cell's last row is
  // all grid line. (Each image row is written once: this runs on every move of the mouse.)
  for (int r = 0; r < kPickGrid; ++r) {
    std::uint32_t samples[kPickGrid];
    for (int c = 0; c < kPickGrid; ++c)
      samples[c] = pick_pixel(copy, cx - kCentre + c, cy - kCentre + r).value_or(kPickOutside);
    for (std::int32_t dy = 0; dy < l.cell; ++dy) {
      std::uint32_t* row = image.data() + static_cast<std::size_t>(l.border + r * l.cell + dy) * width + l.border;
      if (dy >= area) {
        std::fill_n(row, kPickGrid * l.cell, kPickGridLines);
        continue;
      }
      for (int c = 0; c < kPickGrid; ++c) {
        std::fill_n(row + c * l.cell, area, samples[c]);
        if (lines) row[c * l.cell + area] = kPickGridLines;
      }
    }
  }
  const PickRect centre{l.border + kCentre * l.cell, l.border + kCentre * l.cell, l.border + kCentre * l.cell + area,
                        l.border + kCentre * l.cell + area};
  draw_frame(image, width, height, centre, 0xFFFFFF);
  draw_frame(image, width, height, {centre.left - 1, centre.top - 1, centre.right + 1, centre.bottom + 1}, 0x000000);

  const std::int32_t inset = l.label / 6 >= 3 ? l.label / 6 : 2;
  const PickRect swatch{l.border + inset, side + inset, l.border + l.label - inset, side + l.label - inset};
  fill(image, width, height, swatch, pick_pixel(copy, cx, cy).value_or(kPickOutside));
  draw_frame(image, width, height, swatch, kPickSwatchFrame);
}

PickRect pick_text_rect(const MagnifierLayout& l) {
  return {l.box.left + l.border + l.label, l.box.bottom - l.label, l.box.right - l.border, l.box.bottom - l.border};
}

std::string pick_colour_text(std::uint32_t colour) { return fmt::format("#{:06X}", colour & 0xFFFFFF); }

std::optional<PickStep> pick_arrow_step(std::uint32_t vk, bool shift) {
  const std::int32_t n = shift ? 10 : 1;
  switch (vk) {
    case kVkLeft:
      return PickStep{-n, 0};
    case kVkRight:
      return PickStep{n, 0};
    case kVkUp:
      return PickStep{0, -n};
    case kVkDown:
      return PickStep{0, n};
    default:
      return std::nullopt;
  }
}

void PickMachine::cancel() {
  escape();
  button_held_ = false;
}

void PickMachine::escape() {
  if (outcome_.kind == PickOutcomeKind::kPending) outcome_ = {PickOutcomeKind::kNoColour, 0};
}

void PickMachine::take(std::optional<std::uint32_t> colour) {
  outcome_ = colour ? PickOutcome{PickOutcomeKind::kColour, *colour & 0xFFFFFF} : PickOutcome{PickOutcomeKind::kNoColour, 0};
}

void PickMachine::left_down(std::optional<std::uint32_t> colour) {
  take(colour);
  button_held_ = true;
}

void PickMachine::right_down() {
  escape();
  button_held_ = true;
}

void PickMachine::button_up() { button_held_ = false; }

}  // namespace qm::core
