#include "platform/clipboard/picture_clipboard_items.h"

#include <array>
#include <string>

#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/decoded_picture.h"
#include "core/pictures/png_dimensions.h"
#include "os/clipboard.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kBitfieldsCompression = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742;
constexpr std::uint32_t kLcsGmImages = 4;

void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

PlatformError not_decoded(std::string_view reason) {
  return PlatformError::other("PNG could not be decoded: " + std::string(reason));
}

}  // namespace

Bytes dibv5_block(std::uint32_t width, std::uint32_t height, ByteView rgba) {
  const std::size_t row = std::size_t{width} * 4;
  Bytes out(kV5HeaderSize + row * height, 0);
  struct Field {
    std::size_t at;
    std::uint32_t value;
  };
  const std::array<Field, 11> header = {{
      {0, kV5HeaderSize},
      {4, width},
      {8, height},
      {12, 1 | 32u << 16},  // planes, then bits per pixel
      {16, kBitfieldsCompression},
      {20, static_cast<std::uint32_t>(row * height)},
      {40, 0x00FF0000},
      {44, 0x0000FF00},
      {48, 0x000000FF},
      {52, 0xFF000000},
      {56, kLcsSrgb},
  }};
  for (const auto& f : header) put_u32(out, f.at, f.value);
  put_u32(out, 108, kLcsGmImages);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + std::size_t{height - 1 - y} * row;
    std::uint8_t* dst = out.data() + kV5HeaderSize + std::size_t{y} * row;
    for (std::size_t x = 0; x < row; x += 4) {
      dst[x] = src[x + 2], dst[x + 1] = src[x + 1], dst[x + 2] = src[x], dst[x + 3] = src[x + 3];
    }
  }
  return out;
}

std::expected<PictureItems, PlatformError> picture_clipboard_items(os::Clipboard& clipboard, ByteView png) {
  auto size = png_dimensions(png);
  if (!size) return std::unexpected(not_decoded("the PNG header does not read"));
  if (!within_picture_pixel_limit(size->width, size->height)) return std::unexpected(not_decoded("image too large"));
  auto picture = decode_picture_rgba(png);
  if (!picture) return std::unexpected(not_decoded("the PNG image data does not read"));
  PictureItems out;
  out.fingerprint = picture_fingerprint(picture->width, picture->height, picture->rgba);
  out.items.push_back({clipboard.register_clipboard_format("PNG"), Bytes(png.begin(), png.end())});
  out.items.push_back({os::kCfDibV5, dibv5_block(picture->width, picture->height, picture->rgba)});
  return out;
}

}  // namespace qm::platform
