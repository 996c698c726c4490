#include "core/store/sqlite_clip_store.h"

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/migrations.h"
#include "core/store/db/query.h"
#include "core/store/db/schema.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/search_table.h"

namespace qm {

namespace {

constexpr std::string_view kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA foreign_keys=ON;";
// The same settings less the journal mode, whose switch rewrites the file header.
constexpr std::string_view kPragmasKeepingJournal =
    "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA foreign_keys=ON;";

constexpr std::string_view kRichFormats = "SELECT rich_rtf, rich_html FROM clips WHERE id = ?";
constexpr std::string_view kBlobPaths = "SELECT blob_path FROM clips WHERE blob_path IS NOT NULL";

}  // namespace

SqliteClipStore::SqliteClipStore(Connection db, std::shared_ptr<const ContentCipher> cipher,
                                 std::shared_ptr<const Clock> clock, std::filesystem::path database_path)
    : cipher_(std::move(cipher)), clock_(std::move(clock)), database_path_(std::move(database_path)), db_(std::move(db)) {}

SqliteClipStore::Locked SqliteClipStore::lock() {
  return Locked(std::unique_lock(mutex_), db_, *cipher_, *clock_);
}

std::expected<std::shared_ptr<SqliteClipStore>, StoreError> open_store(const std::filesystem::path& database_path,
                                                                      std::shared_ptr<const ContentCipher> cipher,
                                                                      std::shared_ptr<const Clock> clock) {
  QM_ASSIGN_OR_RETURN(auto db, Connection::open(database_path));
  // A file written by a newer schema must stay byte for byte as it is (the migration refuses it
  // later): it keeps its journal mode. Reading the version also refuses a file that is no
  // database before anything is written to it.
  QM_ASSIGN_OR_RETURN(auto version, read_schema_version(db));
  auto pragmas = version > kSchemaVersion ? kPragmasKeepingJournal : kPragmas;
  QM_TRY(db.execute_batch(pragmas));
  return std::make_shared<SqliteClipStore>(std::move(db), std::move(cipher), std::move(clock), database_path);
}

std::expected<void, StoreError> SqliteClipStore::migrate_and_index() {
  Locked locked = lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto version, read_schema_version(db));
  if (version > kSchemaVersion) return std::unexpected(StoreError::schema_too_new(version, kSchemaVersion));
  if (version < kSchemaVersion) QM_TRY(migrate_schema(db, version));
  QM_TRY(ensure_update_check_table(db));
  QM_TRY(rebuild_search_table(db, *cipher_));
  index_ready_ = true;
  return {};
}

std::expected<std::optional<RichParts>, StoreError> SqliteClipStore::rich_formats(const Id& clip_id) {
  std::string id = id_text(clip_id);
  RichParts sealed;
  {
    Locked locked = lock();
    QM_ASSIGN_OR_RETURN(auto found, query_one(locked.db(), kRichFormats, {SqlValue::text(id)},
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
    auto plain = cipher_->decrypt(*sealed);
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
  Locked locked = lock();
  return query_rows(locked.db(), kBlobPaths, {}, [](const Statement& row) { return row.text(0); });
}

}  // namespace qm
