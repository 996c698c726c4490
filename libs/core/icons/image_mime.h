#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// The kind of picture the first bytes announce: "image/x-icon", "image/png", "image/gif",
// "image/jpeg" or "image/webp", tested in this order. Anything else (SVG, HTML, cursors, "none")
// is no picture.
std::optional<std::string_view> sniff_image_mime(ByteView bytes);

// No side of an icon is longer than this.
inline constexpr std::uint32_t kIconMaxSide = 2'048;

// The kind of picture, as sniff_image_mime names it, only when its header (for PNG and JPEG the
// whole picture) decodes and gives sides of 1 to kIconMaxSide pixels: a signature before other
// bytes, a cut picture or one that claims a huge size is no icon.
std::optional<std::string_view> icon_picture_mime(ByteView bytes);

// "data:<mime>;base64," and the bytes in standard Base64.
std::string image_data_url(std::string_view mime, ByteView bytes);

}  // namespace qm
