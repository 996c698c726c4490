#include "core/icons/image_mime.h"

#include <algorithm>
#include <array>

#include "base/base64.h"
#include "core/pictures/decode_jpeg_rgba.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/png_dimensions.h"

namespace qm {

namespace {

bool starts_with(ByteView bytes, std::string_view prefix, std::size_t at = 0) {
  if (bytes.size() < at + prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t le16(ByteView b, std::size_t at) { return b[at] | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le24(ByteView b, std::size_t at) { return le16(b, at) | std::uint32_t{b[at + 2]} << 16; }
std::uint32_t le32(ByteView b, std::size_t at) { return le24(b, at) | std::uint32_t{b[at + 3]} << 24; }
std::uint32_t be16(ByteView b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }

bool icon_sides(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= kIconMaxSide && height <= kIconMaxSide;
}

bool png_icon(ByteView bytes) {
  auto size = png_dimensions(bytes);
  return size && icon_sides(size->width, size->height) && decode_picture_rgba(bytes);
}

// Every directory entry's picture lies within the file; a PNG among them has icon sides.
bool ico_icon(ByteView bytes) {
  constexpr std::size_t kHeader = 6, kEntry = 16;
  if (bytes.size() < kHeader || le16(bytes, 2) != 1) return false;
  const std::size_t count = le16(bytes, 4);
  const std::size_t directory_end = kHeader + kEntry * count;
  if (count == 0 || directory_end > bytes.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeader + kEntry * i;
    const std::uint64_t length = le32(bytes, entry + 8), offset = le32(bytes, entry + 12);
    if (length == 0 || offset < directory_end || offset + length > bytes.size()) return false;
    const ByteView picture = bytes.subspan(offset, length);
    if (!starts_with(picture, "\x89PNG\r\n\x1a\n")) continue;
    auto size = png_dimensions(picture);
    if (!size || !icon_sides(size->width, size->height)) return false;
  }
  return true;
}

bool gif_icon(ByteView bytes) { return bytes.size() >= 13 && icon_sides(le16(bytes, 6), le16(bytes, 8)); }

// The sides from the first start-of-frame segment, then the whole picture decoded.
bool jpeg_icon(ByteView bytes) {
  for (std::size_t at = 2; at + 4 <= bytes.size();) {
    if (bytes[at] != 0xFF) return false;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > bytes.size()) return false;
      return icon_sides(be16(bytes, at + 7), be16(bytes, at + 5)) && decode_jpeg_rgba(bytes);
    }
    at += 2 + be16(bytes, at + 2);
  }
  return false;
}

bool webp_icon(ByteView bytes) {
  if (bytes.size() < 30 || std::uint64_t{le32(bytes, 4)} + 8 > bytes.size()) return false;
  if (starts_with(bytes, "VP8X", 12)) return icon_sides(le24(bytes, 24) + 1ull, le24(bytes, 27) + 1ull);
  if (starts_with(bytes, "VP8L", 12)) {
    if (bytes[20] != 0x2F) return false;
    const std::uint32_t bits = le32(bytes, 21);
    return icon_sides((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (starts_with(bytes, "VP8 ", 12)) {
    if (bytes[23] != 0x9D || bytes[24] != 0x01 || bytes[25] != 0x2A) return false;
    return icon_sides(le16(bytes, 26) & 0x3FFF, le16(bytes, 28) & 0x3FFF);
  }
  return false;
}

}  // namespace

std::optional<std::string_view> icon_picture_mime(ByteView bytes) {
  auto mime = sniff_image_mime(bytes);
  if (!mime) return std::nullopt;
  bool decodes = false;
  if (*mime == "image/x-icon") decodes = ico_icon(bytes);
  else if (*mime == "image/png") decodes = png_icon(bytes);
  else if (*mime == "image/gif") decodes = gif_icon(bytes);
  else if (*mime == "image/jpeg") decodes = jpeg_icon(bytes);
  else decodes = webp_icon(bytes);
  if (!decodes) return std::nullopt;
  return mime;
}

std::optional<std::string_view> sniff_image_mime(ByteView bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return "image/gif";
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return "image/webp";
  return std::nullopt;
}

std::string image_data_url(std::string_view mime, ByteView bytes) {
  std::string url = "data:";
  url += mime;
  url += ";base64,";
  url += base64_encode(bytes);
  return url;
}

}  // namespace qm
