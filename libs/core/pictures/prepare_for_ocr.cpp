#include "core/pictures/prepare_for_ocr.h"

#include <algorithm>
#include <cmath>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/scale_rgba.h"

namespace qm {
namespace {

std::uint32_t fitted_side(std::uint32_t side, double factor, std::uint32_t max_side) {
  const auto fitted = static_cast<std::uint32_t>(std::round(side * factor));
  return std::clamp<std::uint32_t>(fitted, 1, max_side);
}

void lay_on_white(Bytes& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint32_t alpha = rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + (255 - alpha) * 255) / 255);
    rgba[i + 3] = 255;
  }
}

}  // namespace

std::optional<Bytes> prepare_for_ocr(ByteView png, std::uint32_t max_side) {
  if (max_side == 0) return std::nullopt;
  auto picture = decode_picture_rgba(png);
  if (!picture) return std::nullopt;
  std::uint32_t width = picture->width, height = picture->height;
  if (width > max_side || height > max_side) {
    const double factor = std::min(static_cast<double>(max_side) / width, static_cast<double>(max_side) / height);
    width = fitted_side(width, factor, max_side);
    height = fitted_side(height, factor, max_side);
    picture->rgba = scale_rgba(picture->rgba, picture->width, picture->height, width, height);
  }
  lay_on_white(picture->rgba);
  return encode_png(width, height, picture->rgba);
}

}  // namespace qm
