#include "core/pictures/fitted_preview.h"

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/picture_file_thumbnail.h"
#include "core/pictures/png_dimensions.h"
#include "core/pictures/scale_rgba.h"

namespace qm {

std::optional<Bytes> encode_fitted_preview(ByteView picture, std::uint32_t box_width, std::uint32_t box_height) {
  if (box_width == 0 || box_height == 0) return std::nullopt;
  const std::optional<DecodedPicture> decoded = decode_picture_rgba(picture);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  const PictureSize size = fit_in_box(decoded->width, decoded->height, box_width, box_height);
  if (size.width == decoded->width && size.height == decoded->height)
    return encode_png(decoded->width, decoded->height, decoded->rgba);
  const Bytes scaled = scale_rgba(decoded->rgba, decoded->width, decoded->height, size.width, size.height);
  return encode_png(size.width, size.height, scaled);
}

}  // namespace qm
