#pragma once

#include <optional>

#include "base/bytes.h"
#include "core/pictures/decoded_picture.h"

namespace qm {

// Decodes PNG bytes to straight 8-bit RGBA: palette, grey below 8 bits and tRNS transparency are
// expanded, 16-bit samples keep their high byte, interlaced pictures are accepted and only the
// first frame is read. Nothing for bytes that are not a decodable PNG and for a picture of more
// than kPicturePixelLimit pixels, which is refused before any pixel memory is taken.
std::optional<DecodedPicture> decode_picture_rgba(ByteView png);

}  // namespace qm
