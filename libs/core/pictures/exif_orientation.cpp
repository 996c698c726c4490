#include "core/pictures/exif_orientation.h"

#include <cstring>

namespace qm {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::size_t kEntryBytes = 12;

struct TiffReader {
  ByteView bytes;
  bool little_endian = true;

  std::uint16_t u16(std::size_t at) const {
    return little_endian ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8)
                         : static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = u16(at);
    const std::uint32_t b = u16(at + 2);
    return little_endian ? (b << 16 | a) : (a << 16 | b);
  }
};

}  // namespace

std::uint16_t exif_orientation(ByteView tiff) {
  if (tiff.size() < 8) return 1;
  TiffReader reader{tiff};
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    reader.little_endian = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    reader.little_endian = false;
  } else {
    return 1;
  }
  const std::uint64_t directory = reader.u32(4);
  if (directory + 2 > tiff.size()) return 1;
  const std::uint16_t entries = reader.u16(directory);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + i * kEntryBytes;
    if (entry + kEntryBytes > tiff.size()) break;
    if (reader.u16(entry) != kOrientationTag) continue;
    const std::uint16_t value = reader.u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

DecodedPicture orient_picture(DecodedPicture picture, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const std::size_t w = picture.width;
  const std::size_t h = picture.height;
  const bool swaps = orientation >= 5;
  const std::size_t out_w = swaps ? h : w;
  DecodedPicture out;
  out.width = static_cast<std::uint32_t>(swaps ? h : w);
  out.height = static_cast<std::uint32_t>(swaps ? w : h);
  out.rgba.resize(picture.rgba.size());
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      std::size_t col = x;
      std::size_t line = y;
      switch (orientation) {
        case 2: col = w - 1 - x; break;
        case 3: col = w - 1 - x; line = h - 1 - y; break;
        case 4: line = h - 1 - y; break;
        case 5: col = y; line = x; break;
        case 6: col = h - 1 - y; line = x; break;
        case 7: col = h - 1 - y; line = w - 1 - x; break;
        case 8: col = y; line = w - 1 - x; break;
        default: break;
      }
      std::memcpy(out.rgba.data() + (line * out_w + col) * 4, row + x * 4, 4);
    }
  }
  return out;
}

}  // namespace qm
