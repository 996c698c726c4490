#pragma once

#include <string_view>

#include "core/transforms/transform_output.h"

namespace qm {

// qrEncode of a text whose trimmed form is not empty: the QR code picture of the untrimmed text
// as a picture result, or qrTooLong when it does not fit.
// Made by the picture library's QR encoder (qr_encode_png, then picture_transform_output).
TransformOutput qr_encode_output(std::string_view text);

}  // namespace qm
