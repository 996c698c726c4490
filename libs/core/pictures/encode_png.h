#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <optional>

#include "base/bytes.h"

namespace qm {

// Writes 8-bit RGBA pixels (rows top to bottom) as a PNG: IHDR (colour type 6, no interlace), one
// zlib stream at deflate level 6 whose rows each carry the filter (Sub, Up, Average or Paeth)
// with the smallest sum of absolute signed filtered bytes, IEND, and no other chunk. Nothing for
// a zero side, a byte count other than width * height * 4, or a failed write.
std::optional<Bytes> encode_png(std::uint32_t width, std::uint32_t height, ByteView rgba);

// The same for RGBA rows made one at a time: `fill` writes row y (width * 4 bytes) into the span
// it is given, so no whole picture need be held in the layout written. It must not throw.
std::optional<Bytes> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                     const std::function<void(std::uint32_t y, std::span<std::uint8_t> row)>& fill);

// The same for 8-bit grey pixels (colour type 0), one byte per pixel.
std::optional<Bytes> encode_grey_png(std::uint32_t width, std::uint32_t height, ByteView grey);

}  // namespace qm
