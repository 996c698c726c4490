#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/clip_kind.h"

namespace qm {

class ClipDatabase;
class Connection;

// The clip with this kind and content, or none.
std::expected<std::optional<Id>, StoreError> find_by_hash(ClipDatabase& store, ClipKind kind, ByteView content);

// "SELECT id FROM clips WHERE content_hash = ?": the id text of the first clip with that hash, or
// none (also for a NULL id). Runs on a connection whose caller holds the store lock.
std::expected<std::optional<std::string>, StoreError> clip_id_by_hash(Connection& db, const ContentCipher::Hash& hash);

}  // namespace qm
