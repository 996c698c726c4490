#include "platform/icons/file_thumbnailer.h"

#include "base/log.h"
#include "base/utf8.h"
#include "core/pictures/encode_png.h"
#include "os/com.h"
#include "os/icons.h"
#include "os/system_errors.h"
#include "os/system_shell.h"
#include "platform/icons/icon_bitmaps.h"

namespace qm::platform {

namespace {

log::Logger& thumbnail_log() { return log::get("quillmere_platform_windows::file_thumbnail"); }

std::expected<Bytes, std::string> thumbnail_png(os::Icons& icons, os::Hbitmap bitmap) {
  const os::Hdc dc = icons.create_compatible_dc();
  if (!dc) return std::unexpected(std::string("CreateCompatibleDC failed"));
  std::expected<Bytes, std::string> png = std::unexpected(std::string());
  auto size = icon_bitmap_size(icons, bitmap);
  auto pixels = size ? icon_bitmap_pixels(icons, dc, bitmap, size->width, size->height)
                     : std::expected<Bytes, std::string>(std::unexpected(size.error()));
  icons.delete_dc(dc);
  if (!pixels) return std::unexpected(pixels.error());
  if (!bgra_to_rgba(*pixels))
    for (std::size_t i = 3; i < pixels->size(); i += 4) (*pixels)[i] = 255;
  auto encoded = encode_png(size->width, size->height, *pixels);
  if (!encoded) return std::unexpected(std::string("the thumbnail could not be written as PNG"));
  return std::move(*encoded);
}

}  // namespace

std::optional<Bytes> FileThumbnailer::file_thumbnail_png(std::string_view path, std::uint32_t width,
                                                         std::uint32_t height) const {
  if (trim_unicode(path).empty() || width == 0 || height == 0) return std::nullopt;
  const std::int32_t initialised = com_.co_initialize_ex(os::kCoinitApartmentThreaded);
  std::optional<os::Hbitmap> bitmap;
  if (auto item = shell_.sh_create_item_image_factory(path); !item) {
    thumbnail_log().debug("the shell cannot parse {}: {}", path, os::hresult_text(item.error()));
  } else {
    auto image = shell_.shell_item_get_image(*item, width, height, os::kSiigbfThumbnailOnly);
    if (!image) thumbnail_log().debug("no thumbnail for {}: {}", path, os::hresult_text(image.error()));
    else if (*image) bitmap = *image;
    shell_.shell_item_release(*item);
  }
  if (initialised >= 0) com_.co_uninitialize();
  if (!bitmap) return std::nullopt;

  auto png = thumbnail_png(icons_, *bitmap);
  icons_.delete_object(*bitmap);
  if (!png) {
    thumbnail_log().debug("thumbnail of {} is unusable: {}", path, png.error());
    return std::nullopt;
  }
  return std::move(*png);
}

}  // namespace qm::platform
