#pragma once

#include <cstdint>
#include <optional>

#include "core/pictures/decoded_picture.h"

namespace qm {

// Enlarges a picture by the whole factor `factor` (at least 2) with bilinear interpolation of
// alpha-weighted colours, in single precision; pixels whose interpolated alpha is 0 become
// transparent black. Nothing for a factor below 2 and for a result beyond kPicturePixelLimit.
std::optional<DecodedPicture> upscale_rgba(const DecodedPicture& picture, std::uint32_t factor);

}  // namespace qm
