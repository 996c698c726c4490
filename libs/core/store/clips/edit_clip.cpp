#include "core/store/clips/edit_clip.h"

#include "base/expected_macros.h"
#include "core/store/clips/clip_row.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kOriginal =
    "SELECT original_content, original_rich_rtf, original_rich_html FROM clips WHERE id = ?";
constexpr std::string_view kEditTarget =
    "SELECT type, content, created_at, pinned, original_content, visibility, without_own_rules, masked_by FROM clips "
    "WHERE id = ?";
constexpr std::string_view kFindDuplicate =
    "SELECT id, created_at, pinned FROM clips WHERE content_hash = ? AND id <> ?";

// Folding a duplicate D into the edited clip I: ?1 is I's id text, ?2 is D's.
constexpr std::string_view kJoinCollections =
    "INSERT OR IGNORE INTO clip_collections (clip_id, collection_id) SELECT ?1, collection_id FROM clip_collections "
    "WHERE clip_id = ?2";
constexpr std::string_view kDropSharedTargets =
    "DELETE FROM assignments WHERE clip_id = ?2 AND target_key IN (SELECT target_key FROM assignments WHERE clip_id = "
    "?1)";
constexpr std::string_view kNextPosition = "SELECT COALESCE(MAX(position) + 1, 0) FROM assignments WHERE clip_id = ?";
constexpr std::string_view kMoveAssignments =
    "UPDATE assignments SET clip_id = ?1, position = position + ?3 WHERE clip_id = ?2";
constexpr std::string_view kTakeMarks =
    "UPDATE clips SET saved = MAX(saved, (SELECT o.saved FROM clips o WHERE o.id = ?2)), title = COALESCE(title, "
    "(SELECT o.title FROM clips o WHERE o.id = ?2)), quick_transform = COALESCE(quick_transform, (SELECT "
    "o.quick_transform FROM clips o WHERE o.id = ?2)), last_pasted_at = COALESCE( MAX(last_pasted_at, (SELECT "
    "o.last_pasted_at FROM clips o WHERE o.id = ?2)), last_pasted_at, (SELECT o.last_pasted_at FROM clips o WHERE "
    "o.id = ?2)) WHERE id = ?1";
constexpr std::string_view kDuplicateTrigger = "SELECT text_trigger, trigger_ignore_case FROM clips WHERE id = ?";
// In a form that already holds I the change is ignored; D's field empties when D goes.
constexpr std::string_view kMoveFormFields = "UPDATE OR IGNORE form_fields SET clip_id = ?1 WHERE clip_id = ?2";
// Runs after D is gone, so the unique trigger index cannot object.
constexpr std::string_view kTakeTrigger =
    "UPDATE clips SET text_trigger = COALESCE(text_trigger, ?1), trigger_ignore_case = CASE WHEN text_trigger IS NULL "
    "THEN ?3 ELSE trigger_ignore_case END WHERE id = ?2";

// Writing I.
constexpr std::string_view kRewriteMasking =
    "UPDATE clips SET visibility = ?, masked_by = ?, without_own_rules = ?, user_masked = 0, user_unmasked = 0 WHERE "
    "id = ?";
constexpr std::string_view kBackToOriginal =
    "UPDATE clips SET content = original_content, rich_rtf = original_rich_rtf, rich_html = original_rich_html, "
    "original_content = NULL, original_rich_rtf = NULL, original_rich_html = NULL, ";
constexpr std::string_view kNewText = "UPDATE clips SET ";
// Only on the first edit: the captured content and formatting become the original.
constexpr std::string_view kKeepOriginal =
    "original_content = content, original_rich_rtf = rich_rtf, original_rich_html = rich_html, ";
constexpr std::string_view kNewContent = "content = ?, rich_rtf = NULL, rich_html = NULL, ";
constexpr std::string_view kCommonTail =
    "content_hash = ?, size_bytes = ?, visibility = ?, masked_by = ?, without_own_rules = ?, created_at = ?, pinned = "
    "?, user_masked = 0, user_unmasked = 0 WHERE id = ?";

struct EditTarget {
  std::string content;
  TimeMs created_at = 0;
  bool pinned = false;
  std::optional<Bytes> original;
  bool masked = false;
  bool without_own_rules = false;
  std::optional<MaskedBy> reason;
};

// The stored clip, or none when there is no text clip with that id.
std::expected<std::optional<EditTarget>, StoreError> read_edit_target(Connection& db, const ContentCipher& cipher,
                                                                      const std::string& id) {
  auto read = [&](const Statement& row) -> std::expected<std::optional<EditTarget>, StoreError> {
    QM_ASSIGN_OR_RETURN(auto type, row.integer(0));
    if (type != static_cast<std::int64_t>(ClipKind::Text)) return std::optional<EditTarget>{};
    QM_ASSIGN_OR_RETURN(auto content, row.blob(1));
    QM_ASSIGN_OR_RETURN(auto created_at, row.integer(2));
    QM_ASSIGN_OR_RETURN(auto pinned, row.flag(3));
    QM_ASSIGN_OR_RETURN(auto original, row.opt_blob_bytes(4));
    QM_ASSIGN_OR_RETURN(auto masked, row.flag(5));
    QM_ASSIGN_OR_RETURN(auto without_own_rules, row.flag(6));
    QM_ASSIGN_OR_RETURN(auto reason, row.opt_blob(7));
    QM_ASSIGN_OR_RETURN(auto text, cipher.decrypt_text(content));
    return EditTarget{std::move(text),
                      created_at,
                      pinned,
                      std::move(original),
                      masked,
                      without_own_rules,
                      decode_masked_by(id, cipher, reason)};
  };
  QM_ASSIGN_OR_RETURN(auto target, query_one(db, kEditTarget, {SqlValue::text(id)}, read));
  if (!target) return std::optional<EditTarget>{};
  return std::move(*target);
}

// A stored none equals a request that is unmasked or gives no reason; a stored reason equals only
// the same reason of a masked request.
bool same_reason(const std::optional<MaskedBy>& stored, bool masked, const std::optional<MaskedBy>& reason) {
  if (!stored) return !masked || !reason;
  return masked && reason && *stored == *reason;
}

bool is_original(const ContentCipher& cipher, const std::optional<Bytes>& original, std::string_view text) {
  if (!original) return false;
  auto plain = cipher.decrypt_text(*original);
  return plain && *plain == text;
}

struct Duplicate {
  std::string id;
  TimeMs created_at = 0;
  bool pinned = false;
};

std::expected<std::optional<Duplicate>, StoreError> find_duplicate(Connection& db, const ContentCipher::Hash& hash,
                                                                   const std::string& id) {
  return query_one(db, kFindDuplicate, {SqlValue::blob(ByteView(hash)), SqlValue::text(id)},
                   [](const Statement& row) -> std::expected<Duplicate, StoreError> {
                     QM_ASSIGN_OR_RETURN(auto other, row.text(0));
                     QM_ASSIGN_OR_RETURN(auto created_at, row.integer(1));
                     QM_ASSIGN_OR_RETURN(auto pinned, row.flag(2));
                     return Duplicate{std::move(other), created_at, pinned};
                   });
}

struct DuplicateTrigger {
  std::optional<std::string> text;
  bool ignore_case = false;
};

std::expected<DuplicateTrigger, StoreError> read_trigger(Connection& db, const std::string& id) {
  QM_ASSIGN_OR_RETURN(auto trigger, query_one(db, kDuplicateTrigger, {SqlValue::text(id)},
                                              [](const Statement& row) -> std::expected<DuplicateTrigger, StoreError> {
                                                QM_ASSIGN_OR_RETURN(auto text, row.opt_text(0));
                                                QM_ASSIGN_OR_RETURN(auto ignore_case, row.flag(1));
                                                return DuplicateTrigger{std::move(text), ignore_case};
                                              }));
  return trigger.value_or(DuplicateTrigger{});
}

// Folds the duplicate D into I in the fixed order: collections, assignments after I's own, the
// saved mark, title, quick transform and paste time, form fields, D's deletion, then D's trigger.
std::expected<void, StoreError> fold_duplicate(Connection& db, const std::string& id, const Duplicate& duplicate) {
  const SqlValues both{SqlValue::text(id), SqlValue::text(duplicate.id)};
  for (std::string_view step : {kJoinCollections, kDropSharedTargets}) QM_TRY(run_changes(db, step, both));
  QM_ASSIGN_OR_RETURN(auto next, run_count(db, kNextPosition, {SqlValue::text(id)}));
  QM_TRY(run_changes(
      db, kMoveAssignments,
      {SqlValue::text(id), SqlValue::text(duplicate.id), SqlValue::integer(static_cast<std::int64_t>(next))}));
  QM_TRY(run_changes(db, kTakeMarks, both));
  QM_ASSIGN_OR_RETURN(auto trigger, read_trigger(db, duplicate.id));
  QM_TRY(run_changes(db, kMoveFormFields, both));
  QM_ASSIGN_OR_RETURN(auto rowid, delete_clip_row(db, duplicate.id));
  if (rowid) {
    std::int64_t gone[] = {*rowid};
    QM_TRY(delete_search_rows(db, gone));
  }
  if (!trigger.text) return {};
  QM_TRY(run_changes(db, kTakeTrigger,
                     {SqlValue::text(*trigger.text), SqlValue::text(id), SqlValue::flag(trigger.ignore_case)}));
  return {};
}

// What the edit writes into I.
struct EditValues {
  ContentCipher::Hash hash{};
  std::int64_t size = 0;
  bool masked = false;
  std::optional<Bytes> reason;
  bool without_own_rules = false;
  TimeMs created_at = 0;
  bool pinned = false;
};

// Three ways: only the masking changes; the text goes back to the original; or a new text, which
// on the first edit keeps the captured content and formatting as the original.
enum class EditKind { MaskingOnly, BackToOriginal, NewText };

std::expected<void, StoreError> write_edit(Connection& db, const ContentCipher& cipher, const std::string& id,
                                           std::string_view text, EditKind kind, bool has_original,
                                           const EditValues& v) {
  if (kind == EditKind::MaskingOnly) {
    QM_TRY(run_changes(db, kRewriteMasking,
                       {SqlValue::flag(v.masked), SqlValue::opt_blob(v.reason), SqlValue::flag(v.without_own_rules),
                        SqlValue::text(id)}));
    return {};
  }
  SqlValues values;
  std::string sql;
  if (kind == EditKind::BackToOriginal) {
    sql = std::string(kBackToOriginal);
  } else {
    QM_ASSIGN_OR_RETURN(auto sealed, cipher.encrypt_text(text));
    sql = std::string(kNewText);
    if (!has_original) sql += kKeepOriginal;
    sql += kNewContent;
    values.push_back(SqlValue::blob(std::move(sealed)));
  }
  sql += kCommonTail;
  values.insert(values.end(), {SqlValue::blob(ByteView(v.hash)), SqlValue::integer(v.size), SqlValue::flag(v.masked),
                               SqlValue::opt_blob(v.reason), SqlValue::flag(v.without_own_rules),
                               SqlValue::integer(v.created_at), SqlValue::flag(v.pinned), SqlValue::text(id)});
  QM_TRY(run_changes(db, sql, values));
  return {};
}

}  // namespace

std::expected<std::optional<OriginalContent>, StoreError> original_content(ClipDatabase& store, const Id& clip_id) {
  std::string id = id_text(clip_id);
  struct Sealed {
    std::optional<Bytes> content, rtf, html;
  };
  std::optional<Sealed> sealed;
  {
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(sealed, query_one(locked.db(), kOriginal, {SqlValue::text(id)},
                                          [](const Statement& row) -> std::expected<Sealed, StoreError> {
                                            Sealed read;
                                            QM_ASSIGN_OR_RETURN(read.content, row.opt_blob_bytes(0));
                                            QM_ASSIGN_OR_RETURN(read.rtf, row.opt_blob_bytes(1));
                                            QM_ASSIGN_OR_RETURN(read.html, row.opt_blob_bytes(2));
                                            return read;
                                          }));
  }
  if (!sealed) return std::optional<OriginalContent>{};
  // Decrypted after the lock is released.
  auto view = [](const std::optional<Bytes>& bytes) { return bytes ? std::optional<ByteView>(*bytes) : std::nullopt; };
  return decrypt_original(store.cipher(), id, view(sealed->content), view(sealed->rtf), view(sealed->html));
}

std::expected<EditOutcome, StoreError> merge_clip_into(ClipDatabase& store, const Id& clip_id, std::string_view text,
                                                       bool masked, const std::optional<MaskedBy>& reason,
                                                       bool without_own_rules) {
  std::string id = id_text(clip_id);
  EditValues values;
  values.hash = content_hash_of(store.cipher(), ClipKind::Text, as_bytes(text));
  values.size = stored_size(text.size());
  values.masked = masked;
  values.without_own_rules = without_own_rules;

  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto target, read_edit_target(db, store.cipher(), id));
  if (!target) return EditOutcome{EditOutcome::NotEditable{}};
  bool text_unchanged = target->content == text;
  bool same_masking = target->masked == masked && target->without_own_rules == without_own_rules &&
                      same_reason(target->reason, masked, reason);
  if (text_unchanged && same_masking) return EditOutcome{EditOutcome::Unchanged{}};
  if (masked) {
    QM_ASSIGN_OR_RETURN(values.reason, encode_masked_by(store.cipher(), reason));
  }
  EditKind kind = text_unchanged                                        ? EditKind::MaskingOnly
                  : is_original(store.cipher(), target->original, text) ? EditKind::BackToOriginal
                                                                        : EditKind::NewText;
  values.created_at = target->created_at;
  values.pinned = target->pinned;

  QM_ASSIGN_OR_RETURN(auto duplicate, find_duplicate(db, values.hash, id));
  if (duplicate) {
    QM_TRY(fold_duplicate(db, id, *duplicate));
    values.created_at = std::max(values.created_at, duplicate->created_at);
    values.pinned = values.pinned || duplicate->pinned;
  }
  QM_TRY(write_edit(db, store.cipher(), id, text, kind, target->original.has_value(), values));
  QM_TRY(refresh_search_row(db, store.cipher(), id));
  QM_TRY(tx.commit());
  std::optional<Id> merged;
  if (duplicate) merged = Id::parse(duplicate->id);
  return EditOutcome{EditOutcome::Edited{merged}};
}

}  // namespace qm
