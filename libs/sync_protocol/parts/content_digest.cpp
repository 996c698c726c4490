#include "sync_protocol/parts/content_digest.h"

#include <array>

#include "core/crypto/sha256.h"

namespace qm::sync {

namespace {

void add_framed(Sha256& hash, std::string_view text) {
  std::array<std::uint8_t, 8> length{};
  std::uint64_t n = text.size();
  for (int i = 7; i >= 0; --i, n >>= 8) length[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
  hash.update(ByteView(length.data(), length.size()));
  hash.update(text);
}

}  // namespace

std::string sha256_hex(ByteView bytes) {
  const Sha256Digest digest = sha256(bytes);
  return hex_lower(ByteView(digest.data(), digest.size()));
}

std::string content_digest(const ClipContent& content) {
  Sha256 hash;
  add_framed(hash, content_kind_tag(content));
  if (const auto* text = std::get_if<TextContent>(&content)) {
    add_framed(hash, text->text);
  } else if (const auto* html = std::get_if<HtmlContent>(&content)) {
    add_framed(hash, html->html);
    add_framed(hash, html->text);
  } else if (const auto* image = std::get_if<ImageContent>(&content)) {
    add_framed(hash, image->png);
  } else if (const auto* picture = std::get_if<PictureContent>(&content)) {
    add_framed(hash, picture->digest);
  } else if (const auto* files = std::get_if<FilesContent>(&content)) {
    add_framed(hash, files->tag);
  }
  const Sha256Digest digest = hash.finish();
  return hex_lower(ByteView(digest.data(), digest.size()));
}

bool key_matches_content(const SyncClip& clip) { return clip.key == content_digest(clip.content); }

}  // namespace qm::sync
