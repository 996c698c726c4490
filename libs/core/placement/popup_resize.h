#pragma once

#include <cstdint>

#include "core/placement/screen_geometry.h"

namespace qm::core {

// Where the open popup goes when the settings give it a new size (`width_dip` × `height_dip`):
// the size kept within the limits of its monitor (at least 400 × 220, at most half the work
// area's width, and within the work area less a margin of 8 DIP on every side), in pixels at the
// monitor's DPI, its top-left corner `x`, `y` kept but moved just enough to stay inside that room.
ScreenRect popup_resized_rect(std::uint32_t width_dip, std::uint32_t height_dip, std::int32_t x, std::int32_t y,
                              const MonitorContext& monitor);

}  // namespace qm::core
