#include "core/store/db/schema.h"

#include <string_view>

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kUpdateCheckTable =
    "CREATE TABLE IF NOT EXISTS update_check (id INTEGER PRIMARY KEY CHECK (id = 1), last_success_ms INTEGER, "
    "latest_seen_ms INTEGER)";

// Indexes the start's own reads need, so that they do not grow with the history: the payload
// files' sweep reads the clips that have one, the received files' sweep the file clips (in
// page order); the popup's state, read at every opening, counts the clips kept without the own
// rules; the program icons' warm-up takes each recent program's newest known program file, which
// through the source index alone walks every clip of a program whose file was never known. They
// change nothing an older program reads: the schema version stays.
constexpr std::string_view kStartIndexes =
    "CREATE INDEX IF NOT EXISTS ix_clips_blob_path ON clips (blob_path) WHERE blob_path IS NOT NULL; "
    "CREATE INDEX IF NOT EXISTS ix_clips_type_list ON clips (type, pinned DESC, created_at DESC); "
    "CREATE INDEX IF NOT EXISTS ix_clips_without_own_rules ON clips (without_own_rules) WHERE without_own_rules = 1; "
    "CREATE INDEX IF NOT EXISTS ix_clips_source_exe ON clips (source_app, created_at DESC) WHERE source_exe IS NOT NULL;";

// The listing orders assignments by their clips' times and leaves out those whose clip is gone,
// so those changes count too (a clip's deletion takes its assignments, whose rows then count).
// A new table and triggers: an older program reads and writes the file as before.
constexpr std::string_view kAssignmentGeneration =
    "CREATE TABLE IF NOT EXISTS assignment_generation (id INTEGER PRIMARY KEY CHECK (id = 1), tag BLOB NOT NULL, "
    "generation INTEGER NOT NULL); "
    "INSERT OR IGNORE INTO assignment_generation (id, tag, generation) VALUES (1, randomblob(16), 0); "
    "CREATE TRIGGER IF NOT EXISTS assignments_generation_insert AFTER INSERT ON assignments "
    "BEGIN UPDATE assignment_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS assignments_generation_update AFTER UPDATE ON assignments "
    "BEGIN UPDATE assignment_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS assignments_generation_delete AFTER DELETE ON assignments "
    "BEGIN UPDATE assignment_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS clips_assignment_generation_update AFTER UPDATE OF id, created_at ON clips "
    "WHEN EXISTS (SELECT 1 FROM assignments WHERE clip_id = OLD.id) "
    "BEGIN UPDATE assignment_generation SET generation = generation + 1; END; "
    "CREATE TRIGGER IF NOT EXISTS clips_assignment_generation_delete AFTER DELETE ON clips "
    "WHEN EXISTS (SELECT 1 FROM assignments WHERE clip_id = OLD.id) "
    "BEGIN UPDATE assignment_generation SET generation = generation + 1; END;";

}  // namespace

std::expected<void, StoreError> ensure_assignment_generation(Connection& db) {
  return db.execute_batch(kAssignmentGeneration);
}

std::expected<void, StoreError> ensure_start_indexes(Connection& db) { return db.execute_batch(kStartIndexes); }

std::expected<std::int64_t, StoreError> read_schema_version(Connection& db) {
  QM_ASSIGN_OR_RETURN(auto version,
                      query_one(db, "PRAGMA user_version", {}, [](const Statement& row) { return row.integer(0); }));
  if (!version) return std::unexpected(StoreError::database("query returned no rows"));
  return *version;
}

std::expected<void, StoreError> ensure_update_check_table(Connection& db) {
  return db.execute_batch(kUpdateCheckTable);
}

}  // namespace qm
