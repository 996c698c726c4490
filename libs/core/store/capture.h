#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/store_error.h"
#include "core/crypto/content_cipher.h"
#include "core/store/captured_clip.h"

namespace qm {

class Connection;
class ClipDatabase;

// Stores a captured clip at the given time, or refreshes the clip with the same kind and content
// and moves it to the top. One transaction, the search row included.
std::expected<InsertOutcome, StoreError> insert_captured_clip(ClipDatabase& store, CapturedClip captured, TimeMs at);

// Building blocks shared with restoring, saving and merging clips.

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

// "SELECT id FROM clips WHERE content_hash = ?": the id text of the first clip with that hash, or
// none (also for a NULL id).
std::expected<std::optional<std::string>, StoreError> clip_id_by_hash(Connection& db, const ContentCipher::Hash& hash);

// "DELETE FROM clips WHERE id = ? RETURNING rowid": the deleted row's rowid, or none.
std::expected<std::optional<std::int64_t>, StoreError> delete_clip_row(Connection& db, std::string_view id_text);

}  // namespace qm
