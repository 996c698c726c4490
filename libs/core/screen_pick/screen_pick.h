#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::core {

// The screen colour pick's rules, free of any window system: where the magnifier goes, what it
// shows, and how the user's input decides the outcome. Coordinates are physical pixels of the
// pick window (the virtual screen less its origin); colours are 0xRRGGBB.

struct PickRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool operator==(const PickRect&) const = default;
};

inline constexpr int kPickGrid = 15;  // magnified pixels a side
inline constexpr std::uint32_t kPickBoxBackground = 0x202020;
inline constexpr std::uint32_t kPickGridLines = 0x141414;
inline constexpr std::uint32_t kPickOutside = 0x0A0A0A;  // a sample outside the screen's copy
inline constexpr std::uint32_t kPickSwatchFrame = 0x606060;
inline constexpr std::uint32_t kPickText = 0xF2F2F2;

// The magnifier for a cursor: its sizes at the cursor monitor's DPI and its box.
struct MagnifierLayout {
  std::int32_t cell = 0, border = 0, label = 0, gap = 0, font = 0;
  PickRect box;
  std::int32_t side() const { return kPickGrid * cell + 2 * border; }
  bool operator==(const MagnifierLayout&) const = default;
};

// Sizes from the DPI (0 counts as 96); the box beside the cursor, flipped to its left or above
// it where it would pass the monitor's right or bottom edge, never before its left or top edge.
MagnifierLayout screen_pick_layout(std::int32_t cx, std::int32_t cy, std::uint32_t dpi, const PickRect& monitor);

// The frozen copy of the screen: top-down rows of 0x00RRGGBB.
struct PickCopy {
  std::span<const std::uint32_t> pixels;
  std::int32_t width = 0, height = 0;
};

// The colour at a point of the copy, none outside it.
std::optional<std::uint32_t> pick_pixel(const PickCopy& copy, std::int32_t x, std::int32_t y);

// The magnifier's image, side x (side + label) pixels top-down: the grid of 15 x 15 samples
// around the cursor (grid lines from a cell of 8 on), the centre cell framed white inside black,
// the swatch of the colour under the cursor. The text is drawn over it by the window.
std::vector<std::uint32_t> screen_pick_box_image(const PickCopy& copy, std::int32_t cx, std::int32_t cy,
                                                 const MagnifierLayout& layout);
// The same into `image`, resized to the box: every pixel is written, so an image kept from the
// last move is reused as it is (a move then allocates and clears nothing).
void screen_pick_box_image(const PickCopy& copy, std::int32_t cx, std::int32_t cy, const MagnifierLayout& layout,
                           std::vector<std::uint32_t>& image);
// The 1-pixel outline of `frame` in one colour, clipped to the image.
void draw_frame(std::span<std::uint32_t> image, std::int32_t width, std::int32_t height, const PickRect& frame,
                std::uint32_t colour);
// The text's rectangle, in window coordinates.
PickRect pick_text_rect(const MagnifierLayout& layout);

// "#" and six upper-case hexadecimal digits.
std::string pick_colour_text(std::uint32_t colour);

// How far an arrow key moves the cursor: one pixel, ten with Shift; none for another key.
struct PickStep {
  std::int32_t dx = 0, dy = 0;
};
std::optional<PickStep> pick_arrow_step(std::uint32_t vk, bool shift);

enum class PickOutcomeKind : std::uint8_t { kPending, kNoColour, kColour };
struct PickOutcome {
  PickOutcomeKind kind = PickOutcomeKind::kPending;
  std::uint32_t colour = 0;
  bool operator==(const PickOutcome&) const = default;
};

// The pick's outcome as the user's input decides it. The pick runs while its outcome is pending
// or a button is held, so a pick by mouse ends only with the button's release.
class PickMachine {
 public:
  const PickOutcome& outcome() const { return outcome_; }
  bool button_held() const { return button_held_; }
  bool running() const { return outcome_.kind == PickOutcomeKind::kPending || button_held_; }

  // Losing the activation, the cancel-mode message, the time-out: a pending pick ends without a
  // colour; a picked colour stays.
  void cancel();
  void escape();
  // Enter, Space: the colour under the cursor (none outside the copy) replaces the outcome.
  void take(std::optional<std::uint32_t> colour);
  void left_down(std::optional<std::uint32_t> colour);
  void right_down();
  void button_up();

 private:
  PickOutcome outcome_;
  bool button_held_ = false;
};

}  // namespace qm::core
