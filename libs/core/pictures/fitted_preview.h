#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace qm {

// The picture (PNG or any bytes decode_picture_rgba reads) shrunk to fit inside the box with its
// aspect kept, never enlarged, as a PNG; nothing when it does not decode or the box is empty.
std::optional<Bytes> encode_fitted_preview(ByteView picture, std::uint32_t box_width, std::uint32_t box_height);

}  // namespace qm
