#pragma once

#include <optional>

#include "base/bytes.h"
#include "core/pictures/decoded_picture.h"

namespace qm {

// Decodes a baseline or progressive JPEG (grey, RGB or YCbCr; CMYK refused) to straight RGBA,
// every alpha 255. Nothing for bytes that are no decodable JPEG and for a picture beyond
// kPicturePixelLimit, refused before any pixel memory is taken.
std::optional<DecodedPicture> decode_jpeg_rgba(ByteView jpeg);

}  // namespace qm
