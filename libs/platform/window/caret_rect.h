#pragma once

#include <cstdint>
#include <optional>

#include "core/placement/screen_geometry.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The text caret of a top-level window on the screen, as its GUI thread's system caret shows it:
// none for no window, a thread without a caret, or a caret of no height. Programs that draw a
// caret of their own are asked through accessibility once field reading exists. Any thread.
std::optional<core::ScreenRect> caret_rect_of_window(const os::Windows& windows, std::optional<std::uint64_t> window);

}  // namespace qm::platform
