#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "core/pictures/decoded_picture.h"

namespace qm {

// Decodes a baseline or progressive JPEG (grey, RGB or YCbCr; CMYK refused) to straight RGBA,
// every alpha 255. Nothing for bytes that are no decodable JPEG and for a picture beyond
// kPicturePixelLimit, refused before any pixel memory is taken.
std::optional<DecodedPicture> decode_jpeg_rgba(ByteView jpeg);

// A decoded JPEG with the EXIF block of its first APP1 segment that carries one: the TIFF
// structure after "Exif\0\0", empty when there is none.
struct DecodedJpeg {
  DecodedPicture picture;
  Bytes exif;
};

// decode_jpeg_rgba that also refuses a side over `max_side` pixels and a JPEG the library had to
// repair (a scan cut short), and keeps the EXIF block.
std::optional<DecodedJpeg> decode_jpeg_with_exif(ByteView jpeg, std::uint32_t max_side);

}  // namespace qm
