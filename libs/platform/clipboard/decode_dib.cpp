#include "platform/clipboard/decode_dib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/pictures/decoded_picture.h"
#include "core/pictures/encode_png.h"

namespace qm::platform {

namespace {

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kMasksEnd = 52;
constexpr std::size_t kAlphaMaskEnd = 56;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kMaxColourTable = 256;
constexpr std::array<std::uint32_t, 3> kStandardMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};

std::uint32_t u32_at(ByteView b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::int32_t i32_at(ByteView b, std::size_t at) { return static_cast<std::int32_t>(u32_at(b, at)); }

std::uint16_t u16_at(ByteView b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// How a pixel's channels are found: the masks of red, green, blue and alpha (alpha 0: none, or
// the top byte when `alpha_top_byte`).
struct Layout {
  std::uint32_t bits = 0;
  std::array<std::uint32_t, 4> masks{};
  bool alpha_top_byte = false;
};

// The channel a mask selects, scaled to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  if (bits == 8) return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
  const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>((value * 255 + top / 2) / top, 255));
}

std::expected<Layout, std::string> layout_of(ByteView dib, std::size_t header_size) {
  const std::uint16_t bits = u16_at(dib, 14);
  const std::uint32_t compression = u32_at(dib, 16);
  const std::string no_masks = "BI_BITFIELDS needs 32 bpp and three colour masks";
  if (bits == 24) {
    if (compression == kBiRgb) return Layout{24, {kStandardMasks[0], kStandardMasks[1], kStandardMasks[2], 0}, false};
    if (compression == kBiBitfields) return std::unexpected(no_masks);
    return std::unexpected(fmt::format("unsupported DIB compression {}", compression));
  }
  if (bits != 32) return std::unexpected(fmt::format("unsupported bit depth {}", bits));
  if (compression == kBiRgb) return Layout{32, {kStandardMasks[0], kStandardMasks[1], kStandardMasks[2], 0}, true};
  if (compression != kBiBitfields) return std::unexpected(fmt::format("unsupported DIB compression {}", compression));
  if (dib.size() < kMasksEnd) return std::unexpected(no_masks);
  Layout layout{32, {u32_at(dib, 40), u32_at(dib, 44), u32_at(dib, 48), 0}, false};
  if (header_size >= kAlphaMaskEnd) layout.masks[3] = u32_at(dib, 52);
  for (std::uint32_t mask : layout.masks)
    if (std::popcount(mask) > 8) return std::unexpected("BI_BITFIELDS mask wider than 8 bits");
  return layout;
}

void convert_row(const std::uint8_t* src, std::uint32_t width, const Layout& layout, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x, out += 4) {
    if (layout.bits == 24) {
      const std::uint8_t* p = src + 3 * std::size_t{x};
      out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
      continue;
    }
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, src + 4 * std::size_t{x}, 4);
    out[0] = channel(pixel, layout.masks[0]);
    out[1] = channel(pixel, layout.masks[1]);
    out[2] = channel(pixel, layout.masks[2]);
    out[3] = layout.alpha_top_byte ? static_cast<std::uint8_t>(pixel >> 24)
             : layout.masks[3]    ? channel(pixel, layout.masks[3])
                                  : 255;
  }
}

// Bitmaps of other programs often leave the alpha byte at 0: such a bitmap carries no alpha.
void opaque_when_alpha_is_unused(Bytes& rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0) return;
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

}  // namespace

std::expected<ClipboardPicture, std::string> decode_dib(ByteView dib) {
  if (dib.size() < kInfoHeaderSize) return std::unexpected("DIB shorter than BITMAPINFOHEADER");
  const std::uint32_t header_size = u32_at(dib, 0);
  if (header_size < kInfoHeaderSize || header_size > dib.size())
    return std::unexpected(fmt::format("unsupported DIB header size {}", header_size));
  const std::int32_t width = i32_at(dib, 4), height = i32_at(dib, 8);
  if (width <= 0 || height == 0) return std::unexpected(fmt::format("empty bitmap {}x{}", width, height));
  QM_ASSIGN_OR_RETURN(const Layout layout, layout_of(dib, header_size));
  const std::uint32_t colours = u32_at(dib, 32);
  if (colours > kMaxColourTable) return std::unexpected(fmt::format("DIB colour table of {} entries", colours));
  const bool top_down = height < 0;
  const std::uint64_t rows = top_down ? std::uint64_t{0} - static_cast<std::int64_t>(height) : std::uint64_t(height);
  if (!within_picture_pixel_limit(static_cast<std::uint64_t>(width), rows)) return std::unexpected("image too large");

  const std::uint64_t stride = (std::uint64_t(width) * layout.bits + 31) / 32 * 4;
  std::uint64_t offset = header_size + 4 * std::uint64_t{colours};
  if (u32_at(dib, 16) == kBiBitfields && header_size == kInfoHeaderSize) offset += 12;
  std::uint64_t pixel_bytes = 0, end = 0;
  if (__builtin_mul_overflow(stride, rows, &pixel_bytes) || __builtin_add_overflow(offset, pixel_bytes, &end))
    return std::unexpected("DIB size overflows");
  if (dib.size() < end) return std::unexpected("DIB pixel data is truncated");

  const std::uint32_t w = static_cast<std::uint32_t>(width);
  const std::uint32_t h = static_cast<std::uint32_t>(rows);
  Bytes rgba(std::size_t{w} * h * 4);
  for (std::uint32_t r = 0; r < h; ++r) {
    const std::uint64_t source_row = top_down ? r : h - 1 - r;
    convert_row(dib.data() + offset + stride * source_row, w, layout, rgba.data() + std::size_t{r} * w * 4);
  }
  if (layout.alpha_top_byte) opaque_when_alpha_is_unused(rgba);
  auto png = encode_png(w, h, rgba);
  if (!png) return std::unexpected("the bitmap could not be encoded as PNG");
  return ClipboardPicture{"PNG", std::move(*png), w, h};
}

}  // namespace qm::platform
