#include "core/clipboard/content_fingerprint.h"

#include <algorithm>
#include <array>

#include "core/pictures/decode_picture_rgba.h"

namespace qm {

namespace {

constexpr std::size_t kPixelSlice = 65'536;

void update_u32(Sha256& hash, std::uint32_t v) {
  std::array<std::uint8_t, 4> le{};
  for (int i = 0; i < 4; ++i) le[i] = static_cast<std::uint8_t>(v >> (8 * i));
  hash.update(le);
}

void update_u64(Sha256& hash, std::uint64_t v) {
  std::array<std::uint8_t, 8> le{};
  for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(v >> (8 * i));
  hash.update(le);
}

std::uint8_t premultiplied(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((unsigned{colour} * alpha + 127) / 255);
}

}  // namespace

ContentFingerprint content_fingerprint(std::uint8_t tag, std::span<const ByteView> parts) {
  Sha256 hash;
  hash.update_byte(tag);
  for (ByteView part : parts) {
    update_u64(hash, part.size());
    hash.update(part);
  }
  return {ContentFingerprint::kBytes, 0, 0, hash.finish(), tag};
}

ContentFingerprint text_fingerprint(std::string_view text) {
  const ByteView parts[] = {as_bytes(text)};
  return content_fingerprint('T', parts);
}

ContentFingerprint files_fingerprint(const std::vector<std::string>& paths) {
  std::vector<ByteView> parts;
  parts.reserve(paths.size());
  for (const auto& path : paths) parts.push_back(as_bytes(path));
  return content_fingerprint('F', parts);
}

ContentFingerprint picture_fingerprint(std::uint32_t width, std::uint32_t height, ByteView rgba) {
  Sha256 hash;
  hash.update_byte('P');
  update_u32(hash, width);
  update_u32(hash, height);
  const std::size_t whole = rgba.size() / 4 * 4;
  std::array<std::uint8_t, kPixelSlice> slice{};
  for (std::size_t at = 0; at < whole; at += kPixelSlice) {
    const std::size_t n = std::min(kPixelSlice, whole - at);
    for (std::size_t i = 0; i < n; i += 4) {
      const std::uint8_t* p = rgba.data() + at + i;
      const std::uint8_t a = p[3];
      for (int c = 0; c < 3; ++c) slice[i + c] = a == 255 ? p[c] : premultiplied(p[c], a);
      slice[i + 3] = a;
    }
    hash.update(ByteView(slice.data(), n));
  }
  return {ContentFingerprint::kPicture, width, height, hash.finish(), 'P'};
}

ContentFingerprint png_fingerprint(ByteView png) {
  if (auto decoded = decode_picture_rgba(png)) return picture_fingerprint(decoded->width, decoded->height, decoded->rgba);
  const ByteView parts[] = {png};
  return content_fingerprint('B', parts);
}

ContentFingerprint fingerprint_of_snapshot(const ClipboardSnapshot& snapshot) {
  if (snapshot.text && !snapshot.text->empty()) return text_fingerprint(*snapshot.text);
  if (snapshot.files && !snapshot.files->empty()) return files_fingerprint(*snapshot.files);
  if (snapshot.picture) return png_fingerprint(snapshot.picture->png);
  return {};
}

ContentFingerprint fingerprint_of_history_entry(const HistoryEntry& entry) {
  if (entry.text && !entry.text->empty()) return text_fingerprint(*entry.text);
  if (!entry.picture) return {};
  return png_fingerprint(*entry.picture);
}

std::string_view fingerprint_kind_word(const ContentFingerprint& fingerprint) {
  if (fingerprint.kind == ContentFingerprint::kNothing) return "nothing";
  if (fingerprint.tag == 'F') return "files";
  if (fingerprint.tag == 'T') return "text";
  return "picture";
}

}  // namespace qm
