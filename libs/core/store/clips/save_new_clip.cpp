#include "core/store/clips/save_new_clip.h"

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/store/clips/clip_row.h"
#include "core/store/clips/find_by_hash.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/transaction.h"
#include "core/store/library/clean_name.h"
#include "core/store/library/collections.h"

namespace qm {

namespace {

constexpr std::string_view kInsertWritten =
    "INSERT INTO clips (id, type, content, content_hash, created_at, pinned, size_bytes, visibility, "
    "without_own_rules, masked_by, saved, title, origin) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 1, ?, ?)";
// The masking follows a repeated capture: the stored one stays when the new text is not masked,
// or when the user revealed the clip and the text is not marked private.
constexpr std::string_view kSaveHolder =
    "UPDATE clips SET saved = 1, created_at = ?1, title = COALESCE(?2, title), visibility = CASE WHEN ?3 = 0 OR (?8 = "
    "0 AND user_unmasked = 1) THEN visibility ELSE ?3 END, masked_by = CASE WHEN ?3 = 0 OR (?8 = 0 AND user_unmasked "
    "= 1) THEN masked_by ELSE ?4 END, user_masked = CASE WHEN ?3 = 0 OR (?8 = 0 AND user_unmasked = 1) THEN "
    "user_masked ELSE 0 END, user_unmasked = CASE WHEN ?3 = 1 AND ?8 = 1 THEN 0 ELSE user_unmasked END, "
    "without_own_rules = ?5, origin = ?6 WHERE id = ?7";

// Everything computed before the lock is taken.
struct Written {
  ContentCipher::Hash hash{};
  TimeMs now = 0;
  std::optional<Bytes> title;
  std::optional<Bytes> reason;
  bool marked_private = false;
};

std::expected<Written, StoreError> prepare_new_clip(ClipDatabase& store, std::string_view text,
                                           const std::optional<std::string>& title, bool masked,
                                           const std::optional<MaskedBy>& reason) {
  const ContentCipher& cipher = store.cipher();
  Written w;
  w.hash = content_hash_of(cipher, ClipKind::Text, as_bytes(text));
  w.now = store.clock().now_ms();
  if (auto cleaned = title ? clean_name(*title, kTitleMaxChars) : std::nullopt) {
    QM_ASSIGN_OR_RETURN(w.title, cipher.encrypt_text(*cleaned));
  }
  if (masked && reason) {
    QM_ASSIGN_OR_RETURN(w.reason, encode_masked_by(cipher, reason));
    w.marked_private = reason->is_marked_private();
  }
  return w;
}

std::expected<std::string, StoreError> insert_written(Connection& db, const ContentCipher& cipher,
                                                      std::string_view text, const Written& w, bool masked,
                                                      bool without_own_rules) {
  std::string id = id_text(Id::random_v4());
  QM_ASSIGN_OR_RETURN(auto content, cipher.encrypt_text(text));
  QM_TRY(run_changes(db, kInsertWritten,
                     {SqlValue::text(id), SqlValue::integer(static_cast<std::int64_t>(ClipKind::Text)),
                      SqlValue::blob(std::move(content)), SqlValue::blob(ByteView(w.hash)), SqlValue::integer(w.now),
                      SqlValue::integer(stored_size(text.size())), SqlValue::flag(masked),
                      SqlValue::flag(without_own_rules), SqlValue::opt_blob(w.reason), SqlValue::opt_blob(w.title),
                      SqlValue::integer(static_cast<std::int64_t>(ClipOrigin::Written))}));
  return id;
}

}  // namespace

std::expected<std::optional<Clip>, StoreError> save_new_clip(ClipDatabase& store, std::string_view text,
                                                             const std::optional<std::string>& title,
                                                             std::span<const Id> collection_ids, bool masked,
                                                             const std::optional<MaskedBy>& reason,
                                                             bool without_own_rules) {
  if (trim_unicode(text).empty()) return std::optional<Clip>{};
  QM_ASSIGN_OR_RETURN(auto written, prepare_new_clip(store, text, title, masked, reason));

  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto holder, clip_id_by_hash(db, written.hash));
  std::string id;
  if (holder) {
    id = std::move(*holder);
    QM_TRY(run_changes(db, kSaveHolder,
                       {SqlValue::integer(written.now), SqlValue::opt_blob(written.title), SqlValue::flag(masked),
                        SqlValue::opt_blob(written.reason), SqlValue::flag(without_own_rules),
                        SqlValue::integer(static_cast<std::int64_t>(ClipOrigin::Written)), SqlValue::text(id),
                        SqlValue::flag(written.marked_private)}));
  } else {
    QM_ASSIGN_OR_RETURN(id, insert_written(db, locked.cipher(), text, written, masked, without_own_rules));
  }
  QM_TRY(link_clip_to_collections(db, id, collection_ids));
  QM_TRY(refresh_search_row(db, locked.cipher(), id));
  QM_ASSIGN_OR_RETURN(auto clip, read_clip(db, locked.cipher(), id));
  QM_TRY(tx.commit());
  return clip;
}

}  // namespace qm
