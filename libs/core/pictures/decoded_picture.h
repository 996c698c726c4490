#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace qm {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom, pixels left to right.
struct DecodedPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;  // width * height * 4 bytes

  bool operator==(const DecodedPicture&) const = default;
};

// No picture with more pixels than this is decoded or made (8000 x 8000 is the largest square).
inline constexpr std::uint64_t kPicturePixelLimit = 64'000'000;

inline bool within_picture_pixel_limit(std::uint64_t width, std::uint64_t height) {
  return width * height <= kPicturePixelLimit;
}

}  // namespace qm
