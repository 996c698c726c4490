#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/geometry.h"

namespace qm::os {

// What the user does to a frozen screen, in the order it happened.
enum class FrozenEventKind : std::uint8_t {
  kPointerMoved,
  kButtonDown,
  kButtonUp,
  kKeyDown,
  // The frozen screen's window lost the keyboard focus or was taken off the screen, or the
  // display went away: nothing more will come.
  kDeactivated,
  // The time limit set on the frozen screen passed on the desktop's clock.
  kTimeLimit,
};

enum class FrozenButton : std::uint8_t { kLeft, kRight, kOther };

struct FrozenEvent {
  FrozenEventKind kind = FrozenEventKind::kDeactivated;
  Point at;                                   // the pointer, in the frozen screen's coordinates
  FrozenButton button = FrozenButton::kOther;  // the buttons' events
  std::uint32_t vk = 0;                       // a key's virtual-key code
  bool shift = false;                         // Shift held with the key
};

// One repaint of the box a frozen screen shows over its copy: where the box was drawn last is
// given back to the copy, then the box's image goes to `box` with its text over it. The image is
// top-down 0x00RRGGBB, `box.width()` x `box.height()`.
struct FrozenBox {
  std::optional<Rect> uncover;
  Rect box;
  std::span<const std::uint32_t> image;
  std::string text;
  Rect text_rect;  // the text is left-aligned and centred vertically in it
  std::uint32_t text_colour = 0;
  std::int32_t font_pixels = 0;
};

// The real screen copied once and covered by a window of the program that shows the copy, with
// the pointer and the keyboard held by that window until the frozen screen goes. Used from the
// thread that froze it only.
class FrozenScreen {
 public:
  virtual ~FrozenScreen() = default;

  // The copy, top-down rows of 0x00RRGGBB, and its size (the whole screen).
  virtual std::span<const std::uint32_t> pixels() const = 0;
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  // The screen's dots per inch (one for every monitor) and its monitors' rectangles.
  virtual std::uint32_t dpi() const = 0;
  virtual std::vector<Rect> monitors() const = 0;

  // Where the pointer is now; none when it cannot be read.
  virtual std::optional<Point> pointer() = 0;
  virtual void move_pointer(Point to) = 0;
  // From now on, a time-limit event once `limit` passed on the desktop's clock.
  virtual void set_time_limit(std::chrono::milliseconds limit) = 0;
  // Waits for what the user does next; pointer moves that queued up come as the last of them.
  virtual FrozenEvent next_event() = 0;
  virtual void draw_box(const FrozenBox& box) = 0;
};

// The real screen's freezing: none over the simulated desktop alone (its screen is its GDI's).
class FrozenScreens {
 public:
  virtual ~FrozenScreens() = default;
  // Copies the screen and covers it; the error says why it could not (the screen could not be
  // read, the pointer or the keyboard is held by another program, the display is gone).
  virtual std::expected<std::unique_ptr<FrozenScreen>, std::string> freeze() = 0;
};

}  // namespace qm::os
