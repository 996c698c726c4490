#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.h"

namespace qm::testing {

// A PNG of one line of text set in DejaVu Sans at `pixel_size`, dark on a transparent or white
// background, with a margin of `margin` pixels on every side.
Bytes text_picture(std::string_view utf8, std::uint32_t pixel_size, std::uint32_t margin, bool transparent);

}  // namespace qm::testing
