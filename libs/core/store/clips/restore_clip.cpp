#include "core/store/clips/restore_clip.h"

#include "base/expected_macros.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/triggers.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/transaction.h"
#include "core/store/library/collections.h"

namespace qm {

namespace {

constexpr std::string_view kFindTaken = "SELECT 1 FROM clips WHERE content_hash = ? OR id = ?";
constexpr std::string_view kInsertRestored =
    "INSERT INTO clips (id, type, content, content_hash, source_app, source_process, created_at, pinned, size_bytes, "
    "blob_path, source_exe, visibility, rich_rtf, rich_html, without_own_rules, masked_by, original_content, "
    "original_rich_rtf, original_rich_html, saved, title, origin, user_masked, last_pasted_at, text_trigger, "
    "trigger_ignore_case, source_site, source_site_key, cloud_opt_out, user_unmasked, quick_transform) VALUES (?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The clip returns to a field only while the field is empty and the form's slot list has not been
// replaced since the deletion.
constexpr std::string_view kReturnToForm =
    "UPDATE form_fields SET clip_id = ?1 WHERE form_id = ?2 AND position = ?3 AND clip_id IS NULL AND "
    "(SELECT revision FROM forms WHERE id = ?2) = ?4";

// Everything of the undo record sealed before the lock is taken.
struct SealedClip {
  std::string id;
  ContentCipher::Hash hash{};
  SealedRichParts rich;
  std::optional<Bytes> masked_by;
  std::optional<Bytes> original;
  SealedRichParts original_rich;
  std::optional<Bytes> title;
  SealedSite site;
};

std::expected<SealedClip, StoreError> seal_removed(const ContentCipher& cipher, const RemovedClip& removed) {
  const Clip& clip = removed.clip;
  SealedClip sealed;
  sealed.id = id_text(clip.id);
  sealed.hash = content_hash_of(cipher, clip.kind, as_bytes(clip.content));
  QM_ASSIGN_OR_RETURN(sealed.rich, encrypt_rich_parts(cipher, removed.rich));
  if (clip.masked && clip.masked_by) {
    QM_ASSIGN_OR_RETURN(sealed.masked_by, encode_masked_by(cipher, clip.masked_by));
  }
  if (removed.original) {
    QM_ASSIGN_OR_RETURN(sealed.original, cipher.encrypt_text(removed.original->content));
    QM_ASSIGN_OR_RETURN(sealed.original_rich, encrypt_rich_parts(cipher, removed.original->rich));
  }
  if (clip.title) {
    QM_ASSIGN_OR_RETURN(sealed.title, cipher.encrypt_text(*clip.title));
  }
  QM_ASSIGN_OR_RETURN(sealed.site, encrypt_source_site(cipher, clip.source_site));
  return sealed;
}

struct RestoredFlags {
  bool saved = false;
  bool user_masked = false;
  bool user_unmasked = false;
  std::optional<std::string> trigger;
  bool trigger_ignore_case = false;
};

RestoredFlags restored_flags(const Clip& clip) {
  RestoredFlags flags;
  flags.saved = clip.saved || clip.pinned || !clip.assignments.empty();
  flags.user_masked = clip.masked && clip.masked_by && std::holds_alternative<MaskedBy::User>(clip.masked_by->value);
  flags.user_unmasked = !clip.masked && clip.user_unmasked;
  return flags;
}

std::expected<void, StoreError> insert_restored(Connection& db, const Clip& clip, const SealedClip& sealed,
                                                const RestoredFlags& flags, Bytes content) {
  std::optional<std::string> transform;
  if (clip.quick_transform) transform = std::string(transform_name(*clip.quick_transform));
  SqlValue site_key = sealed.site.key ? SqlValue::blob(ByteView(*sealed.site.key)) : SqlValue::null();
  SqlValues values{SqlValue::text(sealed.id),
                   SqlValue::integer(static_cast<std::int64_t>(clip.kind)),
                   SqlValue::blob(std::move(content)),
                   SqlValue::blob(ByteView(sealed.hash)),
                   SqlValue::opt_text(clip.source_app),
                   SqlValue::opt_text(clip.source_process),
                   SqlValue::integer(clip.created_at),
                   SqlValue::flag(clip.pinned),
                   SqlValue::integer(stored_size(clip.size_bytes)),
                   SqlValue::opt_text(clip.blob_path),
                   SqlValue::opt_text(clip.source_exe),
                   SqlValue::flag(clip.masked),
                   SqlValue::opt_blob(sealed.rich.rtf),
                   SqlValue::opt_blob(sealed.rich.html),
                   SqlValue::flag(clip.without_own_rules),
                   SqlValue::opt_blob(sealed.masked_by),
                   SqlValue::opt_blob(sealed.original),
                   SqlValue::opt_blob(sealed.original_rich.rtf),
                   SqlValue::opt_blob(sealed.original_rich.html),
                   SqlValue::flag(flags.saved),
                   SqlValue::opt_blob(sealed.title),
                   SqlValue::integer(static_cast<std::int64_t>(clip.origin)),
                   SqlValue::flag(flags.user_masked),
                   SqlValue::opt_integer(clip.last_pasted_at),
                   SqlValue::opt_text(flags.trigger),
                   SqlValue::flag(flags.trigger_ignore_case),
                   SqlValue::opt_blob(sealed.site.site),
                   std::move(site_key),
                   SqlValue::flag(clip.cloud_opt_out),
                   SqlValue::flag(flags.user_unmasked),
                   SqlValue::opt_text(transform)};
  QM_TRY(run_changes(db, kInsertRestored, values));
  return {};
}

// The clip's assignments with their marks; a repeated assignment id takes the later mark.
std::expected<void, StoreError> restore_assignments(Connection& db, const ContentCipher& cipher,
                                                    const RemovedClip& removed, std::string_view id) {
  ReminderMarks marks;
  for (const auto& [assignment_id, mark] : removed.reminder_marks) marks.insert_or_assign(assignment_id, mark);
  return insert_assignments(cipher, db, id, removed.clip.assignments, marks);
}

std::expected<void, StoreError> restore_form_places(Connection& db, const Clip& clip, std::string_view id) {
  for (const FormPlace& place : clip.form_places) {
    QM_TRY(run_changes(db, kReturnToForm,
                       {SqlValue::text(std::string(id)), SqlValue::text(id_text(place.form_id)),
                        SqlValue::integer(place.position), SqlValue::integer(place.revision)}));
  }
  return {};
}

}  // namespace

std::expected<bool, StoreError> restore_clip(ClipDatabase& store, const RemovedClip& removed) {
  const Clip& clip = removed.clip;
  QM_ASSIGN_OR_RETURN(auto sealed, seal_removed(store.cipher(), removed));
  RestoredFlags flags = restored_flags(clip);
  const std::string& id = sealed.id;

  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto taken, has_row(db, kFindTaken, {SqlValue::blob(ByteView(sealed.hash)), SqlValue::text(id)}));
  if (taken) return false;  // undone twice, or the same content came back meanwhile
  if (clip.text_trigger) {
    QM_ASSIGN_OR_RETURN(auto other, trigger_collisions(db, *clip.text_trigger, clip.trigger_ignore_case, id));
    if (!other) {
      flags.trigger = clip.text_trigger;
      flags.trigger_ignore_case = clip.trigger_ignore_case;
    }
  }
  QM_ASSIGN_OR_RETURN(auto content, store.cipher().encrypt_text(clip.content));
  QM_TRY(insert_restored(db, clip, sealed, flags, std::move(content)));
  std::int64_t rowid = db.last_insert_rowid();
  QM_TRY(link_clip_to_collections(db, id, clip.collections));
  QM_TRY(restore_assignments(db, store.cipher(), removed, id));
  QM_TRY(restore_form_places(db, clip, id));
  if (auto text = fts_text_of(clip.kind, clip.masked, clip.content, clip.title))
    QM_TRY(put_search_row(db, rowid, id, *text));
  QM_TRY(tx.commit());
  return true;
}

}  // namespace qm
