#include "core/store/sqlite_clip_store.h"

#include <chrono>

#include "base/expected_macros.h"
#include "base/private_files.h"
#include "base/thread_name.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/clip_row.h"
#include "core/store/clips/clip_sources.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/clips/edit_clip.h"
#include "core/store/clips/find_by_hash.h"
#include "core/store/clips/marks.h"
#include "core/store/clips/masking.h"
#include "core/store/clips/prune.h"
#include "core/store/clips/restore_clip.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/clips/touch_clip.h"
#include "core/store/clips/without_own_rules.h"
#include "core/store/db/connection.h"
#include "core/store/db/migrations.h"
#include "core/store/db/query.h"
#include "core/store/db/schema.h"
#include "core/store/db/search_snapshot.h"
#include "core/store/db/search_table.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/search/clip_query.h"

namespace qm {

namespace {

constexpr std::string_view kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA foreign_keys=ON;";
// The same settings less the journal mode, whose switch rewrites the file header.
constexpr std::string_view kPragmasKeepingJournal =
    "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA foreign_keys=ON;";

constexpr std::string_view kRichFormats = "SELECT rich_rtf, rich_html FROM clips WHERE id = ?";
constexpr std::string_view kBlobPaths = "SELECT blob_path FROM clips WHERE blob_path IS NOT NULL";

// SQLite gives the "-wal" and "-shm" files the rights of the database file, so a database made
// 0600 keeps all three private; files an earlier version made readable by others are narrowed.
// A failure here is a failure to open the database, and reported as one.
std::expected<void, StoreError> make_database_files_private(const std::filesystem::path& database_path) {
  auto as_database_error = [](const std::error_code& ec) { return StoreError::database(ec.message()); };
  QM_TRY(create_private_file(database_path), as_database_error);
  for (const char* companion : {"-wal", "-shm"}) {
    std::filesystem::path file = database_path;
    file += companion;
    QM_TRY(make_private_if_present(file), as_database_error);
  }
  return {};
}

}  // namespace

SqliteClipStore::SqliteClipStore(Connection db, std::shared_ptr<const ContentCipher> cipher,
                                 std::shared_ptr<const Clock> clock, std::filesystem::path database_path)
    : ClipDatabase(std::move(db), std::move(cipher), std::move(clock), std::move(database_path)) {}

std::expected<std::shared_ptr<SqliteClipStore>, StoreError> open_store(const std::filesystem::path& database_path,
                                                                      std::shared_ptr<const ContentCipher> cipher,
                                                                      std::shared_ptr<const Clock> clock) {
  QM_TRY(make_database_files_private(database_path));
  QM_ASSIGN_OR_RETURN(auto db, Connection::open(database_path));
  // A file written by a newer schema must stay byte for byte as it is (the migration refuses it
  // later): it keeps its journal mode. Reading the version also refuses a file that is no
  // database before anything is written to it.
  QM_ASSIGN_OR_RETURN(auto version, read_schema_version(db));
  auto pragmas = version > kSchemaVersion ? kPragmasKeepingJournal : kPragmas;
  QM_TRY(db.execute_batch(pragmas));
  return std::make_shared<SqliteClipStore>(std::move(db), std::move(cipher), std::move(clock), database_path);
}

namespace {

std::expected<void, StoreError> bring_schema_up(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto version, read_schema_version(db));
  if (version > kSchemaVersion) return std::unexpected(StoreError::schema_too_new(version, kSchemaVersion));
  if (version < kSchemaVersion) QM_TRY(migrate_schema(db, version));
  QM_TRY(ensure_update_check_table(db));
  QM_TRY(ensure_search_generation(db));
  QM_TRY(ensure_assignment_generation(db));
  return ensure_start_indexes(db);
}

}  // namespace

std::expected<void, StoreError> SqliteClipStore::migrate_and_index() {
  auto locked = lock();
  Connection& db = locked.db();
  QM_TRY(bring_schema_up(db));
  QM_TRY(rebuild_search_table(db, cipher()));
  index_ready_ = true;
  return {};
}

std::expected<void, StoreError> SqliteClipStore::migrate() {
  auto locked = lock();
  Connection& db = locked.db();
  QM_TRY(bring_schema_up(db));
  return create_search_table(db);
}

namespace {

// The longest a search waits for the snapshot before it reads the clips itself.
constexpr auto kSnapshotWait = std::chrono::seconds(2);

}  // namespace

void SqliteClipStore::wait_for_snapshot() {
  std::unique_lock lock(snapshot_mutex_);
  snapshot_done_.wait_for(lock, kSnapshotWait, [&] { return !snapshot_loading_; });
}

void SqliteClipStore::snapshot_done() {
  {
    std::lock_guard lock(snapshot_mutex_);
    snapshot_loading_ = false;
  }
  snapshot_done_.notify_all();
}

void SqliteClipStore::start_search_rebuild() {
  {
    std::error_code ec;
    std::lock_guard lock(snapshot_mutex_);
    snapshot_loading_ = std::filesystem::exists(search_snapshot_path(), ec);
  }
  rebuild_ = std::jthread([this](std::stop_token stop) {
    set_current_thread_name("search index");
    const auto started = std::chrono::steady_clock::now();
    auto loaded = load_search_snapshot(*this, search_snapshot_path());
    if (loaded && *loaded) index_ready_ = true;
    snapshot_done();
    if (loaded && *loaded) {
      store_log().info("search index complete after {:.0f} ms (from its snapshot)",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      return;
    }
    if (!loaded) store_log().warn("the search snapshot could not be loaded: {}", loaded.error().text());
    auto built = rebuild_search_index(stop);
    if (!built && !stop.stop_requested())
      store_log().error("the search index could not be rebuilt: {}", built.error().text());
  });
}

std::filesystem::path SqliteClipStore::search_snapshot_path() const {
  return database_path().parent_path() / kSearchSnapshotName;
}

void SqliteClipStore::write_search_snapshot() {
  auto written = qm::write_search_snapshot(*this, search_snapshot_path());
  if (!written) store_log().warn("the search snapshot could not be written: {}", written.error().text());
}

std::expected<void, StoreError> SqliteClipStore::rebuild_search_index(std::stop_token stop,
                                                                      const std::function<void()>& filled) {
  QM_TRY(rebuild_search_table_beside(*this, stop, filled));
  index_ready_ = true;
  return {};
}

std::expected<std::optional<RichParts>, StoreError> SqliteClipStore::rich_formats(const Id& clip_id) {
  std::string id = id_text(clip_id);
  RichParts sealed;
  {
    auto locked = lock();
    QM_ASSIGN_OR_RETURN(auto found, query_one(locked.db(), cached(kRichFormats), {SqlValue::text(id)},
                                              [&](const Statement& row) -> std::expected<bool, StoreError> {
                                                QM_ASSIGN_OR_RETURN(sealed.rtf, row.opt_blob_bytes(0));
                                                QM_ASSIGN_OR_RETURN(sealed.html, row.opt_blob_bytes(1));
                                                return true;
                                              }));
    if (!found) return std::optional<RichParts>{};
  }
  // Decrypted after the lock is released.
  RichParts parts;
  auto open = [&](const std::optional<Bytes>& sealed, const char* what) -> std::optional<Bytes> {
    if (!sealed) return std::nullopt;
    auto plain = cipher().decrypt(*sealed);
    if (plain) return std::move(*plain);
    store_log().warn("clip {}: cannot decrypt its {} formatting ({}); left out", id, what, plain.error().text());
    return std::nullopt;
  };
  parts.rtf = open(sealed.rtf, "RTF");
  parts.html = open(sealed.html, "HTML");
  if (parts.empty()) return std::optional<RichParts>{};
  return std::optional<RichParts>{std::move(parts)};
}

std::expected<std::vector<std::string>, StoreError> SqliteClipStore::blob_paths() {
  auto locked = lock();
  return query_rows(locked.db(), kBlobPaths, {}, [](const Statement& row) { return row.text(0); });
}

std::expected<InsertOutcome, StoreError> SqliteClipStore::insert_captured(CapturedClip captured) {
  return insert_captured_clip(*this, std::move(captured), clock().now_ms());
}

std::expected<std::vector<Clip>, StoreError> SqliteClipStore::query_clips(const ClipQuery& query) {
  if (present(query.search)) wait_for_snapshot();
  return select_clips(*this, query);
}

std::expected<std::optional<Clip>, StoreError> SqliteClipStore::get_clip(const Id& clip_id) {
  auto locked = lock();
  return read_clip(locked.db(), cipher(), id_text(clip_id));
}

std::expected<void, StoreError> SqliteClipStore::touch_clip(const Id& clip_id) {
  return qm::touch_clip(*this, clip_id);
}

std::expected<std::optional<Clip>, StoreError> SqliteClipStore::remove_clips(const Id& clip_id) {
  return qm::remove_clips(*this, clip_id);
}

std::expected<std::optional<RemovedClip>, StoreError> SqliteClipStore::remove_clip(const Id& clip_id) {
  return qm::remove_clip(*this, clip_id);
}

std::vector<std::expected<std::optional<RemovedClip>, StoreError>> SqliteClipStore::remove_each_clip(
    std::span<const Id> clip_ids) {
  return qm::remove_each_clip(*this, clip_ids);
}

std::expected<std::vector<Clip>, StoreError> SqliteClipStore::clear_history(bool only_unsaved) {
  return qm::clear_history(*this, only_unsaved);
}

std::expected<std::vector<Clip>, StoreError> SqliteClipStore::prune(const PruneRule& rule) {
  return qm::prune(*this, rule);
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_prunable(const PruneRule& rule) {
  return qm::count_prunable(*this, rule);
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_clips() { return qm::count_clips(*this); }

std::expected<std::uint64_t, StoreError> SqliteClipStore::count_without_own_rules() {
  return qm::count_without_own_rules(*this);
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::reset_without_own_rules() {
  return qm::reset_without_own_rules(*this);
}

std::expected<void, StoreError> SqliteClipStore::set_pinned(const Id& clip_id, bool pinned) {
  return qm::set_pinned(*this, clip_id, pinned);
}

std::expected<std::vector<Id>, StoreError> SqliteClipStore::unsaved_ids() { return qm::unsaved_ids(*this); }

std::expected<std::optional<Id>, StoreError> SqliteClipStore::find_by_hash(ClipKind kind, ByteView content) {
  return qm::find_by_hash(*this, kind, content);
}

std::expected<bool, StoreError> SqliteClipStore::restore_clip(const RemovedClip& removed) {
  return qm::restore_clip(*this, removed);
}

std::expected<std::optional<OriginalContent>, StoreError> SqliteClipStore::original_content(const Id& clip_id) {
  return qm::original_content(*this, clip_id);
}

std::expected<EditOutcome, StoreError> SqliteClipStore::merge_clip_into(const Id& clip_id, std::string_view text,
                                                                        bool masked,
                                                                        const std::optional<MaskedBy>& reason,
                                                                        bool without_own_rules) {
  return qm::merge_clip_into(*this, clip_id, text, masked, reason, without_own_rules);
}

std::expected<std::vector<RecentSourceApp>, StoreError> SqliteClipStore::recent_source_apps(std::uint64_t limit) {
  return qm::recent_source_apps(*this, limit);
}

std::expected<std::vector<ClipSource>, StoreError> SqliteClipStore::recent_clip_sources(std::uint64_t limit) {
  return qm::recent_clip_sources(*this, limit);
}

std::expected<void, StoreError> SqliteClipStore::clips_for_masking(const MaskingVisitor& visit) {
  return qm::clips_for_masking(*this, visit);
}

std::expected<std::uint64_t, StoreError> SqliteClipStore::mask_by_rule(const std::vector<Id>& clip_ids,
                                                                       const std::optional<MaskedBy>& reason) {
  return qm::mask_by_rule(*this, clip_ids, reason);
}

}  // namespace qm
