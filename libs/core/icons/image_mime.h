#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// The kind of picture the first bytes announce: "image/x-icon", "image/png", "image/gif",
// "image/jpeg" or "image/webp", tested in this order. Anything else (SVG, HTML, cursors, "none")
// is no picture.
std::optional<std::string_view> sniff_image_mime(ByteView bytes);

// "data:<mime>;base64," and the bytes in standard Base64.
std::string image_data_url(std::string_view mime, ByteView bytes);

}  // namespace qm
