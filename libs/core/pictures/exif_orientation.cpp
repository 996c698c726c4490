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

bool orientation_swaps_sides(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

void upright_row(const DecodedPicture& picture, std::uint16_t orientation, std::uint32_t line,
                 std::span<std::uint8_t> row) {
  const std::size_t w = picture.width;
  const std::size_t h = picture.height;
  const std::uint8_t* pixels = picture.rgba.data();
  auto source = [&](std::size_t x, std::size_t y) { return pixels + (y * w + x) * 4; };
  switch (orientation) {
    case 2:
    case 3: {
      const std::size_t y = orientation == 2 ? line : h - 1 - line;
      for (std::size_t col = 0; col < w; ++col) std::memcpy(&row[col * 4], source(w - 1 - col, y), 4);
      return;
    }
    case 4:
      std::memcpy(row.data(), source(0, h - 1 - line), w * 4);
      return;
    case 5:
    case 6:
    case 7:
    case 8: {
      // The upright row is a column of the stored picture, read downwards (5, 8) or upwards.
      const std::size_t x = orientation <= 6 ? line : w - 1 - line;
      const bool upwards = orientation == 6 || orientation == 7;
      for (std::size_t col = 0; col < h; ++col) std::memcpy(&row[col * 4], source(x, upwards ? h - 1 - col : col), 4);
      return;
    }
    default:
      std::memcpy(row.data(), source(0, line), w * 4);
      return;
  }
}

DecodedPicture orient_picture(DecodedPicture picture, std::uint16_t orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  const bool swaps = orientation_swaps_sides(orientation);
  DecodedPicture out;
  out.width = swaps ? picture.height : picture.width;
  out.height = swaps ? picture.width : picture.height;
  out.rgba.resize(picture.rgba.size());
  const std::size_t row_bytes = std::size_t{out.width} * 4;
  for (std::uint32_t line = 0; line < out.height; ++line) {
    upright_row(picture, orientation, line, std::span(out.rgba).subspan(line * row_bytes, row_bytes));
  }
  return out;
}

}  // namespace qm
