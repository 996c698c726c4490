#include "core/store/db/search_snapshot.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/expected_macros.h"
#include "base/private_files.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/database_error.h"
#include "core/store/db/query.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/snapshot_bytes.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

// The triggers fire on the columns the search text is made of, in the changing statement's own
// transaction, so no committed change of a clip can leave the generation where it was.
constexpr std::string_view kGeneration =
    "CREATE TABLE IF NOT EXISTS search_generation (id INTEGER PRIMARY KEY CHECK (id = 1), tag BLOB NOT NULL, "
    "generation INTEGER NOT NULL); "
    "INSERT OR IGNORE INTO search_generation (id, tag, generation) VALUES (1, randomblob(16), 0); "
    "CREATE TRIGGER IF NOT EXISTS clips_search_generation_insert AFTER INSERT ON clips "
    "BEGIN UPDATE search_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS clips_search_generation_update AFTER UPDATE OF id, type, content, visibility, title "
    "ON clips BEGIN UPDATE search_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS clips_search_generation_delete AFTER DELETE ON clips "
    "BEGIN UPDATE search_generation SET generation = generation + 1; END;";
constexpr std::string_view kReadGeneration = "SELECT tag, generation FROM search_generation WHERE id = 1";
constexpr std::string_view kNewTag = "UPDATE search_generation SET tag = randomblob(16) WHERE id = 1";
constexpr std::string_view kSearchableClips =
    "SELECT count(*) FROM clips WHERE (type IN (0, 2) AND visibility = 0) OR title IS NOT NULL";

constexpr std::array<char, 8> kMagic = {'Q', 'M', 'S', 'E', 'A', 'R', 'C', 'H'};
constexpr std::uint32_t kByteOrder = 0x01020304;
// Raised whenever what the snapshot holds, or how the table is made, changes.
constexpr std::uint32_t kFormat = 1;
constexpr std::size_t kTagSize = 16;

// Rows the table may hold beyond its clips before it is rebuilt rather than kept.
constexpr std::size_t kStaleRowsBase = 1000;

struct Generation {
  std::string tag;
  std::int64_t counter = 0;
  bool operator==(const Generation&) const = default;
};

std::expected<Generation, StoreError> read_generation(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto found, query_one(db, kReadGeneration, {},
                                            [](const Statement& row) -> std::expected<Generation, StoreError> {
                                              QM_ASSIGN_OR_RETURN(auto tag, row.blob(0));
                                              QM_ASSIGN_OR_RETURN(auto counter, row.integer(1));
                                              return Generation{std::string(as_text(tag)), counter};
                                            }));
  if (!found) return std::unexpected(StoreError::database("the search generation is missing"));
  return *found;
}

struct SqliteFree {
  void operator()(void* p) const { sqlite3_free(p); }
};
struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// The snapshot's plain bytes: header, the temporary schema's database image, the short-word table.
std::expected<std::string, StoreError> take_snapshot(Connection& db, const Generation& generation) {
  sqlite3_int64 size = 0;
  std::unique_ptr<unsigned char, SqliteFree> image(sqlite3_serialize(db.raw(), "temp", &size, 0));
  if (!image) return std::unexpected(StoreError::database("the search table could not be serialised"));
  std::string plain;
  plain.reserve(static_cast<std::size_t>(size) + db.short_words().memory_bytes() + 64);
  SnapshotWriter out(plain);
  out.put_bytes(kMagic.data(), kMagic.size());
  out.put(kByteOrder);
  out.put(kFormat);
  out.put<std::int32_t>(sqlite3_libversion_number());
  out.put_bytes(generation.tag.data(), generation.tag.size());
  out.put(generation.counter);
  out.put<std::uint64_t>(static_cast<std::uint64_t>(size));
  out.put_bytes(image.get(), static_cast<std::size_t>(size));
  db.short_words().table().write(out);
  return plain;
}

// What a snapshot holds, read before the store lock is taken.
struct Opened {
  Generation generation;
  std::unique_ptr<sqlite3, SqliteClose> table;  // an in-memory database holding the search table
  ShortWordIndex::Table short_words;
};

std::optional<std::string> open_snapshot_error(std::string_view plain, Opened& opened) {
  SnapshotReader in(plain);
  auto magic = in.get_bytes(kMagic.size());
  if (!magic || std::memcmp(magic->data(), kMagic.data(), kMagic.size()) != 0) return "not a search snapshot";
  auto order = in.get<std::uint32_t>();
  auto format = in.get<std::uint32_t>();
  auto sqlite_version = in.get<std::int32_t>();
  if (!order || *order != kByteOrder || !format || *format != kFormat || !sqlite_version ||
      *sqlite_version != sqlite3_libversion_number())
    return "written by another build";
  auto tag = in.get_bytes(kTagSize);
  auto counter = in.get<std::int64_t>();
  auto size = in.get<std::uint64_t>();
  if (!tag || !counter || !size || *size > in.left()) return "cut short";
  opened.generation = Generation{std::string(*tag), *counter};
  auto image = in.get_bytes(static_cast<std::size_t>(*size));
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(*size ? *size : 1));
  if (!copy) return "out of memory";
  std::memcpy(copy, image->data(), image->size());
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  opened.table.reset(raw);
  int rc = raw ? sqlite3_deserialize(raw, "main", copy, static_cast<sqlite3_int64>(*size),
                                     static_cast<sqlite3_int64>(*size),
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
               : SQLITE_NOMEM;
  if (!raw) sqlite3_free(copy);
  if (rc != SQLITE_OK) return std::string("its table does not open: ") + sqlite3_errstr(rc);
  auto table = ShortWordIndex::Table::read(in);
  if (!table || in.left() != 0) return "its short-word index does not read";
  opened.short_words = std::move(*table);
  return std::nullopt;
}

void log_not_loaded(std::string_view why) {
  store_log().info("the search snapshot is not used ({}); the search index is rebuilt", why);
}

std::expected<std::int64_t, StoreError> data_version(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto version,
                      query_one(db, "PRAGMA data_version", {}, [](const Statement& row) { return row.integer(0); }));
  return version.value_or(-1);
}

}  // namespace

std::expected<void, StoreError> note_search_table_complete(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto version, data_version(db));
  db.search_index().complete = true;
  db.search_index().complete_at_version = version;
  return {};
}

std::expected<void, StoreError> ensure_search_generation(Connection& db) { return db.execute_batch(kGeneration); }

std::expected<bool, StoreError> write_search_snapshot(ClipDatabase& store, const std::filesystem::path& file) {
  std::string plain;
  {
    auto locked = store.lock();
    Connection& db = locked.db();
    const SearchIndexState& index = db.search_index();
    if (!index.complete || index.building || db.short_words().changes_pending()) return false;
    QM_ASSIGN_OR_RETURN(auto version, data_version(db));
    if (version != index.complete_at_version) {
      store_log().warn("the database was changed beside the store; the search index is rebuilt at the next start");
      return false;
    }
    QM_ASSIGN_OR_RETURN(auto searchable, query_one(db, kSearchableClips, {},
                                                   [](const Statement& row) { return row.integer(0); }));
    const std::size_t clips = static_cast<std::size_t>(searchable.value_or(0));
    if (db.short_words().row_count() > 2 * clips + kStaleRowsBase) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
      store_log().info("the search index holds {} rows for {} clips; it is rebuilt at the next start",
                       db.short_words().row_count(), clips);
      return false;
    }
    QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
    QM_TRY(run_changes(db, kNewTag, {}));
    QM_ASSIGN_OR_RETURN(auto generation, read_generation(db));
    QM_TRY(tx.commit());
    QM_ASSIGN_OR_RETURN(plain, take_snapshot(db, generation));
  }
  auto sealed = store.cipher().encrypt(as_bytes(plain));
  std::fill(plain.begin(), plain.end(), '\0');
  if (!sealed) return std::unexpected(sealed.error());
  if (auto written = write_file_atomic(file, ByteView(*sealed)); !written)
    return std::unexpected(StoreError::io(written.error()));
  if (auto narrowed = make_private_if_present(file); !narrowed) return std::unexpected(StoreError::io(narrowed.error()));
  return true;
}

std::expected<bool, StoreError> load_search_snapshot(ClipDatabase& store, const std::filesystem::path& file) {
  const auto started = std::chrono::steady_clock::now();
  auto ms_since = [](std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  };
  auto sealed = read_file(file, Links::refuse);
  if (!sealed) {
    if (sealed.error() != std::errc::no_such_file_or_directory) log_not_loaded(sealed.error().message());
    return false;
  }
  const double read_ms = ms_since(started);
  const std::size_t file_bytes = sealed->size();
  auto plain = store.cipher().decrypt(ByteView(*sealed));
  sealed->clear();
  const double decrypted_ms = ms_since(started);
  if (!plain) {
    log_not_loaded(plain.error().text());
    return false;
  }
  Opened opened;
  auto error = open_snapshot_error(as_text(ByteView(*plain)), opened);
  std::fill(plain->begin(), plain->end(), 0);
  if (error) {
    log_not_loaded(*error);
    return false;
  }
  const double opened_ms = ms_since(started);
  auto locked = store.lock();
  const double locked_ms = ms_since(started);
  Connection& db = locked.db();
  SearchIndexState& index = db.search_index();
  if (index.complete || index.building) return false;
  QM_ASSIGN_OR_RETURN(auto generation, read_generation(db));
  if (generation != opened.generation) {
    log_not_loaded("the history changed after it was taken");
    return false;
  }
  sqlite3_backup* copy = sqlite3_backup_init(db.raw(), "temp", opened.table.get(), "main");
  if (!copy) return std::unexpected(database_error(db.raw()));
  int rc = sqlite3_backup_step(copy, -1);
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) return std::unexpected(StoreError::database(sqlite3_errstr(rc)));
  db.short_words().replace(std::move(opened.short_words));
  db.short_words().commit();
  QM_TRY(note_search_table_complete(db));
  store_log().info(
      "search index loaded from its snapshot ({:.1f} MiB): read at {:.0f} ms, decrypted at {:.0f}, opened at {:.0f}, "
      "locked at {:.0f}, in place at {:.0f}",
      static_cast<double>(file_bytes) / (1024 * 1024), read_ms, decrypted_ms, opened_ms, locked_ms, ms_since(started));
  return true;
}

}  // namespace qm
