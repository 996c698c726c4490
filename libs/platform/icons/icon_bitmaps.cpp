#include "platform/icons/icon_bitmaps.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/log.h"
#include "os/icons.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

log::Logger& app_icon_log() { return log::get("quillmere_platform_windows::app_icon"); }

std::expected<void, std::string> apply_mask(os::Icons& icons, std::uint64_t dc, std::optional<std::uint64_t> mask,
                                            std::uint32_t width, std::uint32_t height, Bytes& pixels) {
  if (!mask) return std::unexpected(std::string("icon has no mask bitmap"));
  QM_ASSIGN_OR_RETURN(auto size, icon_bitmap_size(icons, *mask));
  if (size.width != width || size.height != height)
    return std::unexpected(fmt::format("mask is {}x{}, colour bitmap is {}x{}", size.width, size.height, width, height));
  QM_ASSIGN_OR_RETURN(auto mask_pixels, icon_bitmap_pixels(icons, dc, *mask, width, height));
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    const bool black = (mask_pixels)[i * 4] == 0 && (mask_pixels)[i * 4 + 1] == 0 && (mask_pixels)[i * 4 + 2] == 0;
    pixels[i * 4 + 3] = black ? 255 : 0;
  }
  return {};
}

}  // namespace

std::expected<IconBitmapSize, std::string> icon_bitmap_size(os::Icons& icons, std::uint64_t bitmap) {
  auto size = icons.get_object_bitmap(bitmap);
  if (!size) return std::unexpected(std::string("GetObjectW failed on the icon bitmap"));
  const std::int64_t width = size->width;
  const std::int64_t height = std::llabs(size->height);
  if (width < 1 || width > kIconBitmapMaxSide || height < 1 || height > kIconBitmapMaxSide)
    return std::unexpected(fmt::format("unexpected icon size {}x{}", width, height));
  return IconBitmapSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::expected<Bytes, std::string> icon_bitmap_pixels(os::Icons& icons, std::uint64_t dc, std::uint64_t bitmap,
                                                     std::uint32_t width, std::uint32_t height) {
  Bytes pixels(std::size_t{width} * height * 4);
  const std::uint32_t copied = icons.get_di_bits(dc, bitmap, height, width, pixels);
  if (copied < height) return std::unexpected(fmt::format("GetDIBits copied {} of {} scan lines", copied, height));
  return pixels;
}

bool bgra_to_rgba(Bytes& pixels) {
  bool any_alpha = false;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    std::swap(pixels[i], pixels[i + 2]);
    any_alpha = any_alpha || pixels[i + 3] != 0;
  }
  return any_alpha;
}

void app_icon_mask_to_alpha(os::Icons& icons, std::uint64_t dc, std::optional<std::uint64_t> mask, std::uint32_t width,
                            std::uint32_t height, Bytes& pixels) {
  if (auto applied = apply_mask(icons, dc, mask, width, height, pixels); !applied) {
    app_icon_log().debug("{}; treating the icon as opaque", applied.error());
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) pixels[i * 4 + 3] = 255;
  }
}

}  // namespace qm::platform
