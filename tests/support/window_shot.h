#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

// What one top-level window of an X display shows, as 8-bit RGBA rows from the top.
struct WindowShot {
  std::string title;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // True when every pixel has the colour of the first one (a window that draws nothing).
  bool one_colour() const;
};

// What the screen of the display DISPLAY names shows of its largest mapped top-level window (cut
// to the screen); none when there is none or it cannot be read.
std::optional<WindowShot> shoot_largest_window();

}  // namespace qm::testing
