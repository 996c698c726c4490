#include "core/icons/image_mime.h"

#include <algorithm>
#include <array>

#include "base/base64.h"

namespace qm {

namespace {

bool starts_with(ByteView bytes, std::string_view prefix, std::size_t at = 0) {
  if (bytes.size() < at + prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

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
