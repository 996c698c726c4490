#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace qm::testing {

// A JPEG for tests, written by the library the decoder reads with: `rgb` holds width * height
// RGB triples (or one grey byte a pixel with `grey`); `exif`, when given, is stored as an APP1
// segment "Exif\0\0" followed by it.
struct JpegFixture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool grey = false;
  Bytes pixels;
  std::optional<Bytes> exif;
  int quality = 95;
};

Bytes write_jpeg_fixture(const JpegFixture& fixture);

// A TIFF structure whose first directory holds one entry: the orientation tag (a SHORT) with
// `orientation`; little-endian ("II") or big-endian ("MM").
Bytes exif_with_orientation(std::uint16_t orientation, bool big_endian = false);

// The JPEG with the width and height of its first frame header replaced, the pixels left as
// they are: a picture that claims another size.
Bytes with_claimed_size(Bytes jpeg, std::uint16_t width, std::uint16_t height);

}  // namespace qm::testing
