#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/store_error.h"
#include "core/crypto/content_cipher.h"
#include "core/store/clips/rich_parts.h"
#include "core/store/db/clip_kind.h"

namespace qm {

// How a clip's columns are stored: sizes capped, content and site keyed-hashed, rich parts and
// site encrypted. Shared by capture, restoring, saving and merging clips and by the query.

// A size as the `size_bytes` column stores it: values above the largest signed 64-bit number
// become that number.
std::int64_t stored_size(std::uint64_t size);

// Keyed hash of the kind byte followed by the content.
ContentCipher::Hash content_hash_of(const ContentCipher& cipher, ClipKind kind, ByteView content);

struct SealedRichParts {
  std::optional<Bytes> rtf;
  std::optional<Bytes> html;
};
std::expected<SealedRichParts, StoreError> encrypt_rich_parts(const ContentCipher& cipher,
                                                              const std::optional<RichParts>& rich);

struct SealedSite {
  std::optional<Bytes> site;
  std::optional<ContentCipher::Hash> key;  // keyed hash of "site:" and the site
};
std::expected<SealedSite, StoreError> encrypt_source_site(const ContentCipher& cipher,
                                                          const std::optional<std::string>& site);

// The keyed hash of "site:" followed by the site, as stored in `source_site_key`.
ContentCipher::Hash source_site_key(const ContentCipher& cipher, std::string_view site);

}  // namespace qm
