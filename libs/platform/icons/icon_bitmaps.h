#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/bytes.h"

namespace qm::os {
class Icons;
}

namespace qm::platform {

// The largest side of an icon or a thumbnail bitmap read.
inline constexpr std::uint32_t kIconBitmapMaxSide = 256;

struct IconBitmapSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const IconBitmapSize&) const = default;
};

// A bitmap's width and absolute height, each 1 to 256; else "GetObjectW failed on the icon
// bitmap" or "unexpected icon size {}x{}".
std::expected<IconBitmapSize, std::string> icon_bitmap_size(os::Icons& icons, std::uint64_t bitmap);

// All rows of a bitmap as 32-bit pixels, top row first, each blue, green, red, alpha; else
// "GetDIBits copied {} of {} scan lines".
std::expected<Bytes, std::string> icon_bitmap_pixels(os::Icons& icons, std::uint64_t dc, std::uint64_t bitmap,
                                                     std::uint32_t width, std::uint32_t height);

// Turns pixels read as blue, green, red, alpha into red, green, blue, alpha; false when every
// alpha is 0, a bitmap without an alpha channel.
bool bgra_to_rgba(Bytes& pixels);

// Gives pixels without an alpha channel (red, green, blue, alpha) the transparency of the icon's
// mask: black opaque, white transparent. Without a usable mask the icon becomes fully opaque.
void app_icon_mask_to_alpha(os::Icons& icons, std::uint64_t dc, std::optional<std::uint64_t> mask, std::uint32_t width,
                            std::uint32_t height, Bytes& pixels);

}  // namespace qm::platform
