#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace qm {

// Shrinks straight RGBA pixels to target_width x target_height (each at least 1; a zero target
// gives no bytes) by area averaging weighted by alpha, so fully transparent pixels add nothing
// to the colour. Target pixel (x, y) averages the source rows floor(H*y/h) up to, not including,
// floor(H*(y+1)/h) (the single first row when that range is empty), and the columns likewise.
// Rows missing from the end of `rgba` are skipped. Also right when a side keeps its size.
Bytes scale_rgba(ByteView rgba, std::uint32_t width, std::uint32_t height,
                 std::uint32_t target_width, std::uint32_t target_height);

}  // namespace qm
