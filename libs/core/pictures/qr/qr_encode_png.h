#pragma once

#include <optional>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// One QR code symbol holding the text's bytes unchanged, at error correction level M in the
// smallest version that holds them, drawn as a greyscale PNG: black modules of
// max(floor(300 / (n + 8)), 3) pixels for n modules a side, inside a white quiet zone of four
// modules. Nothing when the text is empty or does not fit a version-40 symbol, or the picture
// cannot be written.
std::optional<Bytes> qr_encode_png(std::string_view text);

}  // namespace qm
