#include "platform/icons/shell_app_icon_extractor.h"

#include "base/log.h"
#include "base/utf8.h"
#include "core/pictures/encode_png.h"
#include "os/com.h"
#include "os/files.h"
#include "os/icons.h"
#include "os/system_errors.h"
#include "platform/icons/icon_bitmaps.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

log::Logger& extractor_log() { return log::get("quillmere_platform_windows::app_icon"); }

// The large icon of the file, or the shell's icon for it.
os::Hicon file_icon(os::Icons& icons, os::Com& com, std::string_view path) {
  if (const os::Hicon own = icons.extract_icon_ex(path, 0)) return own;
  extractor_log().debug("no embedded icon in {}; asking the shell", path);
  const std::int32_t initialised = com.co_initialize_ex(os::kCoinitApartmentThreaded);
  const os::Hicon shell = icons.sh_get_file_info_icon(path);
  if (initialised >= 0) com.co_uninitialize();
  return shell;
}

std::expected<Bytes, std::string> icon_png(os::Icons& icons, const os::IconInfo& info, os::Hdc dc) {
  if (!info.colour) return std::unexpected(std::string("icon has no colour bitmap"));
  if (!dc) return std::unexpected(std::string("CreateCompatibleDC failed"));
  QM_ASSIGN_OR_RETURN(auto size, icon_bitmap_size(icons, info.colour));
  auto pixels = icon_bitmap_pixels(icons, dc, info.colour, size.width, size.height);
  if (!pixels) return std::unexpected(pixels.error());
  if (!bgra_to_rgba(*pixels))
    app_icon_mask_to_alpha(icons, dc, info.mask ? std::optional(info.mask) : std::nullopt, size.width, size.height,
                           *pixels);
  auto png = encode_png(size.width, size.height, *pixels);
  if (!png) return std::unexpected(std::string("the icon could not be written as PNG"));
  return std::move(*png);
}

}  // namespace

std::optional<Bytes> ShellAppIconExtractor::app_icon_png(std::string_view program_path) const {
  if (trim_unicode(program_path).empty()) return std::nullopt;
  // Paths come from pages, imports and peers: a network or device path would reach out.
  if (!is_local_program_path(program_path)) return std::nullopt;
  const os::Hicon icon = file_icon(icons_, com_, program_path);
  if (!icon) return std::nullopt;

  std::expected<Bytes, std::string> png = std::unexpected(std::string());
  auto info = icons_.get_icon_info(icon);
  os::Hdc dc = 0;
  if (!info) {
    png = std::unexpected("GetIconInfo: " + os::system_error_text(info.error()));
  } else {
    if (info->colour) dc = icons_.create_compatible_dc();
    png = icon_png(icons_, *info, dc);
  }
  if (dc) icons_.delete_dc(dc);
  if (info && info->colour) icons_.delete_object(info->colour);
  if (info && info->mask) icons_.delete_object(info->mask);
  if (!icons_.destroy_icon(icon)) extractor_log().debug("DestroyIcon failed: {}", os::system_error_text(os::kErrorInvalidHandle));
  if (!png) {
    extractor_log().debug("icon of {} is unusable: {}", program_path, png.error());
    return std::nullopt;
  }
  return std::move(*png);
}

std::optional<TimeMs> ShellAppIconExtractor::program_written_at(std::string_view program_path) const {
  auto attributes = files_.get_file_attributes_ex(program_path);
  if (!attributes || attributes->last_write < os::kFileTimeAtUnixEpoch) return std::nullopt;
  return static_cast<TimeMs>((attributes->last_write - os::kFileTimeAtUnixEpoch) / 10'000);
}

}  // namespace qm::platform
