#include "core/store/clips/capture.h"

#include <limits>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/crypto/blob_files.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/clip_columns.h"
#include "core/store/clips/clip_row.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kFindTwin = "SELECT visibility FROM clips WHERE content_hash = ?";

// The stored masking stays when the capture is not masked, or when the user revealed the clip
// and the capture is not marked private.
constexpr std::string_view kKeepMasking = "?5 = 0 OR (?13 = 0 AND user_unmasked = 1)";
constexpr std::string_view kRefreshPattern =
    "UPDATE clips SET created_at = ?1, source_app = ?2, source_process = ?3, source_exe = ?4, source_site = ?11, "
    "source_site_key = ?12, rich_rtf = ?6, rich_html = ?7, without_own_rules = ?8, "
    "cloud_opt_out = MAX(cloud_opt_out, ?14), visibility = CASE WHEN {0} THEN visibility ELSE ?5 END, "
    "masked_by = CASE WHEN {0} THEN masked_by ELSE ?9 END, user_masked = CASE WHEN {0} THEN user_masked ELSE 0 END, "
    "user_unmasked = CASE WHEN ?5 = 1 AND ?13 = 1 THEN 0 ELSE user_unmasked END WHERE content_hash = ?10 "
    "RETURNING {1}";

constexpr std::string_view kInsert =
    "INSERT INTO clips (id, type, content, content_hash, source_app, source_process, created_at, pinned, size_bytes, "
    "blob_path, source_exe, visibility, rich_rtf, rich_html, without_own_rules, masked_by, source_site, "
    "source_site_key, cloud_opt_out) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

SqlValue opt_hash(const std::optional<ContentCipher::Hash>& v) {
  return v ? SqlValue::blob(ByteView(*v)) : SqlValue::null();
}

// Everything computed before the lock is taken.
struct Prepared {
  ContentCipher::Hash hash{};
  SealedRichParts rich;
  std::optional<Bytes> masked_by;
  bool marked_private = false;
  SealedSite site;
};

std::expected<Prepared, StoreError> prepare_captured(const ContentCipher& cipher, const CapturedClip& captured) {
  Prepared p;
  p.hash = content_hash_of(cipher, captured.kind, captured.content);
  QM_ASSIGN_OR_RETURN(p.rich, encrypt_rich_parts(cipher, captured.rich));
  if (captured.masked && captured.masked_by) {
    QM_ASSIGN_OR_RETURN(p.masked_by, encode_masked_by(cipher, captured.masked_by));
    p.marked_private = captured.masked_by->is_marked_private();
  }
  QM_ASSIGN_OR_RETURN(auto site, encrypt_source_site(cipher, captured.source_site));
  p.site.key = site.key;
  if (site.site) p.site.site.emplace(std::move(*site.site));
  return p;
}

struct Twin {
  bool found = false;
  bool hidden = false;
};

std::expected<Twin, StoreError> find_twin(Connection& db, const ContentCipher::Hash& hash) {
  QM_ASSIGN_OR_RETURN(auto visibility, query_one(db, cached(kFindTwin), {SqlValue::blob(ByteView(hash))},
                                                 [](const Statement& row) { return row.integer(0); }));
  if (!visibility) return Twin{};
  return Twin{true, *visibility != 0};
}

// Refreshes the twin. Some(clip) when refreshed; none when no row matched or the matched row was
// unreadable and has been removed.
std::expected<std::optional<Clip>, StoreError> refresh_twin(Connection& db, const ContentCipher& cipher,
                                                            const CapturedClip& captured, const Prepared& p, TimeMs at,
                                                            const Twin& twin) {
  static const std::string kRefresh = fmt::format(fmt::runtime(kRefreshPattern), kKeepMasking, kClipColumnsShort);
  SqlValues values{SqlValue::integer(at),
                   SqlValue::opt_text(captured.source_app),
                   SqlValue::opt_text(captured.source_process),
                   SqlValue::opt_text(captured.source_exe),
                   SqlValue::flag(captured.masked),
                   SqlValue::opt_blob(p.rich.rtf),
                   SqlValue::opt_blob(p.rich.html),
                   SqlValue::flag(captured.without_own_rules),
                   SqlValue::opt_blob(p.masked_by),
                   SqlValue::blob(ByteView(p.hash)),
                   SqlValue::opt_blob(p.site.site),
                   opt_hash(p.site.key),
                   SqlValue::flag(p.marked_private),
                   SqlValue::flag(captured.cloud_opt_out)};
  struct Refreshed {
    std::optional<Clip> clip;
    std::string unreadable_id;
  };
  QM_ASSIGN_OR_RETURN(auto refreshed, run_returning(db, cached(kRefresh), values,
                                                    [&](const Statement& row) -> std::expected<Refreshed, StoreError> {
                                                      QM_ASSIGN_OR_RETURN(auto clip, map_clip_row(row, cipher));
                                                      if (clip) return Refreshed{std::move(clip), {}};
                                                      QM_ASSIGN_OR_RETURN(auto id, row.text(0));
                                                      return Refreshed{std::nullopt, std::move(id)};
                                                    }));
  if (!refreshed) return std::optional<Clip>{};
  if (std::optional<Clip>& clip = refreshed->clip) {
    if (!twin.found || twin.hidden != clip->masked) QM_TRY(refresh_search_row(db, cipher, id_text(clip->id)));
    return std::move(clip);
  }
  const std::string& unreadable_id = refreshed->unreadable_id;
  store_log().warn("clip {}: replacing an undecryptable row with identical content", unreadable_id);
  QM_ASSIGN_OR_RETURN(auto rowid, delete_clip_row(db, unreadable_id));
  if (rowid) {
    std::int64_t gone[] = {*rowid};
    QM_TRY(delete_search_rows(db, gone));
  }
  return std::optional<Clip>{};
}

std::expected<Clip, StoreError> insert_new(Connection& db, const ContentCipher& cipher, const CapturedClip& captured,
                                           const Prepared& p, TimeMs at) {
  Id id = Id::random_v4();
  std::string id_hex = id_text(id);
  QM_ASSIGN_OR_RETURN(auto content, cipher.encrypt(captured.content));
  SqlValues values{SqlValue::text(id_hex),
                   SqlValue::integer(static_cast<std::int64_t>(captured.kind)),
                   SqlValue::blob(std::move(content)),
                   SqlValue::blob(ByteView(p.hash)),
                   SqlValue::opt_text(captured.source_app),
                   SqlValue::opt_text(captured.source_process),
                   SqlValue::integer(at),
                   SqlValue::integer(stored_size(captured.size_bytes)),
                   SqlValue::opt_text(captured.blob_path),
                   SqlValue::opt_text(captured.source_exe),
                   SqlValue::flag(captured.masked),
                   SqlValue::opt_blob(p.rich.rtf),
                   SqlValue::opt_blob(p.rich.html),
                   SqlValue::flag(captured.without_own_rules),
                   SqlValue::opt_blob(p.masked_by),
                   SqlValue::opt_blob(p.site.site),
                   opt_hash(p.site.key),
                   SqlValue::flag(captured.cloud_opt_out)};
  QM_TRY(run_changes(db, cached(kInsert), values));
  std::string_view plain = as_text(captured.content);
  if (auto text = fts_text_of(captured.kind, captured.masked, plain, std::nullopt))
    QM_TRY(put_search_row(db, db.last_insert_rowid(), id_hex, *text));

  Clip clip;
  clip.id = id;
  clip.kind = captured.kind;
  clip.content = std::string(plain);
  clip.source_app = captured.source_app;
  clip.source_process = captured.source_process;
  clip.source_exe = captured.source_exe;
  clip.source_site = captured.source_site;
  clip.blob_path = captured.blob_path;
  clip.size_bytes = captured.size_bytes;
  clip.created_at = at;
  clip.masked = captured.masked;
  clip.without_own_rules = captured.without_own_rules;
  clip.cloud_opt_out = captured.cloud_opt_out;
  if (captured.masked) clip.masked_by = captured.masked_by;
  return clip;
}

// A refreshed clip keeps its first payload file; one the caller wrote for this copy would be
// referenced by no row.
void drop_unused_payload(const ClipDatabase& store, const CapturedClip& captured, const Clip& stored) {
  if (!captured.blob_path) return;
  BlobFiles blobs(store.blobs_dir(), store.shared_cipher());
  auto written = blobs.resolve(*captured.blob_path);
  if (!written) return;
  if (stored.blob_path && blobs.resolve(*stored.blob_path) == written) return;
  if (auto removed = blobs.remove_blob(*captured.blob_path); !removed)
    store_log().warn("cannot remove the unused payload file {} ({})", written->string(), removed.error().text());
}

}  // namespace

std::expected<InsertOutcome, StoreError> insert_captured_clip(ClipDatabase& store, CapturedClip captured, TimeMs at) {
  const ContentCipher& cipher = store.cipher();
  QM_ASSIGN_OR_RETURN(auto prepared, prepare_captured(cipher, captured));

  std::optional<InsertOutcome> outcome;
  {
    auto locked = store.lock();
    Connection& db = locked.db();
    QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
    QM_ASSIGN_OR_RETURN(auto twin, find_twin(db, prepared.hash));
    std::optional<Clip> refreshed;
    if (twin.found) {
      QM_ASSIGN_OR_RETURN(refreshed, refresh_twin(db, cipher, captured, prepared, at, twin));
    }
    if (refreshed) {
      outcome = InsertOutcome{std::move(*refreshed), true};
    } else {
      QM_ASSIGN_OR_RETURN(auto inserted, insert_new(db, cipher, captured, prepared, at));
      outcome = InsertOutcome{std::move(inserted), false};
    }
    QM_TRY(tx.commit());
  }
  if (outcome->existed) drop_unused_payload(store, captured, outcome->clip);
  return std::move(*outcome);
}

}  // namespace qm
