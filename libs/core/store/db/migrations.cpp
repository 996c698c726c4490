#include "core/store/db/migrations.h"

#include <array>
#include <string>

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/schema.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

// The statements of each step as released. A step never changes once shipped: old files are
// brought forward by exactly these batches.
constexpr std::array<MigrationStep, 21> kSteps{{
    {1,
     "CREATE TABLE IF NOT EXISTS clips (id TEXT PRIMARY KEY, type INTEGER NOT NULL, content BLOB NOT NULL, "
     "content_hash BLOB NOT NULL UNIQUE, source_app TEXT, source_process TEXT, created_at INTEGER NOT NULL, "
     "pinned INTEGER NOT NULL DEFAULT 0, size_bytes INTEGER NOT NULL DEFAULT 0, blob_path TEXT);"
     "CREATE INDEX IF NOT EXISTS ix_clips_list ON clips (pinned DESC, created_at DESC);"
     "CREATE INDEX IF NOT EXISTS ix_clips_source ON clips (source_app, created_at DESC);"},
    {2, "ALTER TABLE clips ADD COLUMN source_exe TEXT;"},
    {3,
     "ALTER TABLE clips ADD COLUMN visibility INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE clips ADD COLUMN rich_rtf BLOB;"
     "ALTER TABLE clips ADD COLUMN rich_html BLOB;"},
    {4, "ALTER TABLE clips ADD COLUMN without_own_rules INTEGER NOT NULL DEFAULT 0;"},
    {5,
     "ALTER TABLE clips ADD COLUMN original_content BLOB;"
     "ALTER TABLE clips ADD COLUMN original_rich_rtf BLOB;"
     "ALTER TABLE clips ADD COLUMN original_rich_html BLOB;"},
    {6, "ALTER TABLE clips ADD COLUMN masked_by BLOB;"},
    {7,
     "ALTER TABLE clips ADD COLUMN saved INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE clips ADD COLUMN title BLOB;"
     "ALTER TABLE clips ADD COLUMN origin INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE clips ADD COLUMN user_masked INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE clips ADD COLUMN last_pasted_at INTEGER;"
     "ALTER TABLE clips ADD COLUMN shortcut TEXT;"
     "UPDATE clips SET saved = 1 WHERE pinned = 1;"
     "CREATE INDEX IF NOT EXISTS ix_clips_saved ON clips (saved, created_at DESC);"
     "CREATE UNIQUE INDEX IF NOT EXISTS ux_clips_shortcut ON clips (shortcut) WHERE shortcut IS NOT NULL;"
     "CREATE TABLE IF NOT EXISTS collections (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL);"
     "CREATE TABLE IF NOT EXISTS clip_collections ("
     "clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, "
     "collection_id TEXT NOT NULL REFERENCES collections (id) ON DELETE CASCADE, "
     "PRIMARY KEY (clip_id, collection_id)) WITHOUT ROWID;"
     "CREATE INDEX IF NOT EXISTS ix_clip_collections_collection ON clip_collections (collection_id);"},
    {8,
     "ALTER TABLE clips ADD COLUMN source_site BLOB;"
     "ALTER TABLE clips ADD COLUMN source_site_key BLOB;"
     "CREATE INDEX IF NOT EXISTS ix_clips_source_site ON clips (source_site_key, created_at DESC);"},
    {9,
     "CREATE TABLE IF NOT EXISTS assignments (id TEXT PRIMARY KEY, "
     "clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, data BLOB NOT NULL, "
     "target_key BLOB NOT NULL, position INTEGER NOT NULL);"
     "CREATE INDEX IF NOT EXISTS ix_assignments_clip ON assignments (clip_id, position);"
     "CREATE INDEX IF NOT EXISTS ix_assignments_target ON assignments (target_key);"},
    {10,
     "CREATE TABLE IF NOT EXISTS forms (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL, "
     "target BLOB, revision INTEGER NOT NULL DEFAULT 0);"
     "CREATE TABLE IF NOT EXISTS form_fields ("
     "form_id TEXT NOT NULL REFERENCES forms (id) ON DELETE CASCADE, position INTEGER NOT NULL, "
     "clip_id TEXT REFERENCES clips (id) ON DELETE SET NULL, "
     "PRIMARY KEY (form_id, position), UNIQUE (form_id, clip_id)) WITHOUT ROWID;"
     "CREATE INDEX IF NOT EXISTS ix_form_fields_clip ON form_fields (clip_id);"},
    {11,
     "CREATE INDEX IF NOT EXISTS ix_clips_created ON clips (created_at DESC);"
     "CREATE INDEX IF NOT EXISTS ix_clips_pasted ON clips ((last_pasted_at IS NULL), last_pasted_at DESC, "
     "created_at DESC);"
     "CREATE INDEX IF NOT EXISTS ix_clips_origin_source ON clips (origin, source_site_key, source_app, "
     "created_at DESC);"},
    {12,
     "DROP INDEX IF EXISTS ux_clips_shortcut;"
     "ALTER TABLE clips DROP COLUMN shortcut;"
     "ALTER TABLE clips ADD COLUMN text_trigger TEXT;"
     "CREATE UNIQUE INDEX IF NOT EXISTS ux_clips_trigger ON clips (text_trigger) WHERE text_trigger IS NOT NULL;"},
    {13, "ALTER TABLE clips ADD COLUMN trigger_ignore_case INTEGER NOT NULL DEFAULT 0;"},
    {14,
     "ALTER TABLE clips ADD COLUMN user_unmasked INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE clips ADD COLUMN cloud_opt_out INTEGER NOT NULL DEFAULT 0;"},
    {15, "ALTER TABLE clips ADD COLUMN quick_transform TEXT;"},
    {16, ""},
    {17, "ALTER TABLE collections ADD COLUMN places BLOB;"},
    {18, "ALTER TABLE forms ADD COLUMN places BLOB;"},
    {19,
     "CREATE TABLE IF NOT EXISTS sync_identity (id INTEGER PRIMARY KEY CHECK (id = 1), device_id TEXT NOT NULL, "
     "private_key BLOB NOT NULL);"
     "CREATE TABLE IF NOT EXISTS sync_devices (id TEXT PRIMARY KEY, public_key BLOB NOT NULL UNIQUE, "
     "shown BLOB NOT NULL, kind INTEGER NOT NULL, paired_at INTEGER NOT NULL, last_seen INTEGER);"},
    {20,
     "ALTER TABLE sync_identity ADD COLUMN endpoint_secret BLOB;"
     "DELETE FROM sync_devices;"
     "ALTER TABLE sync_devices ADD COLUMN endpoint_id TEXT;"
     "ALTER TABLE sync_devices ADD COLUMN relay_url TEXT;"
     "CREATE UNIQUE INDEX IF NOT EXISTS ux_sync_devices_endpoint ON sync_devices (endpoint_id);"},
    {21,
     "ALTER TABLE sync_devices ADD COLUMN wake_id TEXT;"
     "ALTER TABLE sync_devices ADD COLUMN wake_secret TEXT;"},
}};

}  // namespace

std::span<const MigrationStep> migration_steps() { return kSteps; }

std::expected<void, StoreError> migrate_schema(Connection& db, std::int64_t from) {
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  for (const MigrationStep& step : kSteps) {
    if (step.version <= from || step.batch.empty()) continue;
    QM_TRY(db.execute_batch(step.batch));
  }
  // The version is a fixed number, not outside input; PRAGMA takes no bound parameter.
  QM_TRY(db.execute_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion)));
  return tx.commit();
}

}  // namespace qm
