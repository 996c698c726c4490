#include "core/pictures/picture_file_thumbnail.h"

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "core/pictures/decode_jpeg_rgba.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/scale_rgba.h"

namespace qm {

PictureSize fit_in_box(std::uint32_t width, std::uint32_t height, std::uint32_t box_width, std::uint32_t box_height) {
  if (width <= box_width && height <= box_height) return {width, height};
  // The side that limits more decides; the other follows, rounded, at least 1.
  if (std::uint64_t{width} * box_height >= std::uint64_t{height} * box_width) {
    const auto h = static_cast<std::uint32_t>((std::uint64_t{height} * box_width + width / 2) / width);
    return {box_width, std::max<std::uint32_t>(1, std::min(h, box_height))};
  }
  const auto w = static_cast<std::uint32_t>((std::uint64_t{width} * box_height + height / 2) / height);
  return {std::max<std::uint32_t>(1, std::min(w, box_width)), box_height};
}

std::optional<DecodedPicture> picture_file_thumbnail(const std::filesystem::path& file, std::uint32_t width,
                                                     std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kThumbnailFileMaxBytes) return std::nullopt;
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  std::optional<DecodedPicture> picture = decode_picture_rgba(*bytes);
  if (!picture) picture = decode_jpeg_rgba(*bytes);
  if (!picture) return std::nullopt;
  const PictureSize fitted = fit_in_box(picture->width, picture->height, width, height);
  if (fitted.width == picture->width && fitted.height == picture->height) return picture;
  return DecodedPicture{fitted.width, fitted.height,
                        scale_rgba(picture->rgba, picture->width, picture->height, fitted.width, fitted.height)};
}

}  // namespace qm
