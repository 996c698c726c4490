#pragma once

#include <cstdint>
#include <vector>

namespace qm {

// The program's mark (a clipboard board with its clip) on an n x n square, for tray and window
// icons: pixels row by row from the top, each red | green << 8 | blue << 16 | alpha << 24, edges
// smoothed by 16 samples per pixel, coloured by a gradient from `colour_a` at the top left to
// `colour_b` at the bottom right (both 0xBBGGRR). Untouched pixels are 0.
std::vector<std::uint32_t> draw_square_icon(std::uint32_t n, std::uint32_t colour_a, std::uint32_t colour_b);

}  // namespace qm
