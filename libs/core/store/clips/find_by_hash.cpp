#include "core/store/clips/find_by_hash.h"

#include "base/expected_macros.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kIdByHash = "SELECT id FROM clips WHERE content_hash = ?";

}  // namespace

std::expected<std::optional<std::string>, StoreError> clip_id_by_hash(Connection& db, const ContentCipher::Hash& hash) {
  QM_ASSIGN_OR_RETURN(auto id, query_one(db, kIdByHash, {SqlValue::blob(ByteView(hash))},
                                         [](const Statement& row) { return row.opt_text(0); }));
  if (!id) return std::optional<std::string>{};
  return std::move(*id);
}

std::expected<std::optional<Id>, StoreError> find_by_hash(ClipDatabase& store, ClipKind kind, ByteView content) {
  auto hash = content_hash_of(store.cipher(), kind, content);
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto id, clip_id_by_hash(locked.db(), hash));
  if (!id) return std::optional<Id>{};
  return Id::parse(*id);
}

}  // namespace qm
