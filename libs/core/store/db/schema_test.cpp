
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/store/db/connection.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::exec;
using testing::query_int;
using testing::RawClip;
using testing::StoreFixture;

// Everything about the schema a program relies on, read back through the pragmas (the stored
// CREATE texts differ between a fresh file and a migrated one, the schema must not).
std::string one_text(Connection& db, const std::string& sql, const std::string& arg) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt) << sql << ": " << stmt.error().text();
  (void)stmt->bind({SqlValue::text(arg)});
  if (!stmt->step().value_or(false)) return {};
  return stmt->opt_text(0).value_or(std::nullopt).value_or("");
}

std::map<std::string, std::string> schema_of(Connection& db) {
  std::map<std::string, std::string> out;
  auto items = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
  while (items->step().value()) {
    std::string type = items->text(0).value(), name = items->text(1).value();
    std::string desc;
    if (type == "table") {
      desc = one_text(db,
                      "SELECT group_concat(d, ',') FROM (SELECT name || ':' || type || ':' || \"notnull\" || ':' || "
                      "ifnull(dflt_value, '-') || ':' || pk AS d FROM pragma_table_xinfo(?) ORDER BY cid)",
                      name);
      desc += " fk " + one_text(db,
                                "SELECT group_concat(d, ',') FROM (SELECT \"table\" || ':' || \"from\" || ':' || "
                                "ifnull(\"to\", '-') || ':' || on_delete AS d FROM pragma_foreign_key_list(?) "
                                "ORDER BY id, seq)",
                                name);
      desc += " ix " + one_text(db,
                                "SELECT group_concat(d, ',') FROM (SELECT \"unique\" || ':' || origin || ':' || "
                                "partial AS d FROM pragma_index_list(?) ORDER BY d)",
                                name);
    } else {
      desc = one_text(db,
                      "SELECT group_concat(d, ',') FROM (SELECT ifnull(name, '<expr>') || ':' || \"desc\" || ':' || "
                      "key AS d FROM pragma_index_xinfo(?) ORDER BY seqno)",
                      name);
      auto sql = items->opt_text(3).value();
      if (sql && sql->find(" WHERE ") != std::string::npos) desc += " partial" + sql->substr(sql->find(" WHERE "));
      desc += " on " + items->text(2).value();
    }
    out[type + " " + name] = desc;
  }
  return out;
}

TEST(Schema, FreshFileGetsEveryTableAndIndexAtVersion21) {
  StoreFixture f;
  testing::LogCapture log;
  auto store = f.open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->store_flag());
  EXPECT_TRUE(log.has(spdlog::level::info, "search index rebuilt with 0 entries"));
  auto locked = store->lock();
  Connection& db = locked.db();
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), 21);
  std::set<std::string> names;
  for (const auto& [key, desc] : schema_of(db)) names.insert(key);
  std::set<std::string> expected{"table clips",
                                 "table collections",
                                 "table clip_collections",
                                 "table assignments",
                                 "table forms",
                                 "table form_fields",
                                 "table sync_identity",
                                 "table sync_devices",
                                 "table update_check",
                                 "index ix_clips_list",
                                 "index ix_clips_source",
                                 "index ix_clips_saved",
                                 "index ix_clips_source_site",
                                 "index ix_clips_created",
                                 "index ix_clips_pasted",
                                 "index ix_clips_origin_source",
                                 "index ux_clips_trigger",
                                 "index ix_clip_collections_collection",
                                 "index ix_assignments_clip",
                                 "index ix_assignments_target",
                                 "index ix_form_fields_clip",
                                 "index ux_sync_devices_endpoint",
                                 // the start's own reads, beside the schema (its version stays)
                                 "index ix_clips_blob_path",
                                 "index ix_clips_type_list",
                                 "index ix_clips_without_own_rules",
                                 "index ix_clips_source_exe",
                                 // the search snapshot's generation and what moves it
                                 "table search_generation",
                                 "trigger clips_search_generation_insert",
                                 "trigger clips_search_generation_update",
                                 "trigger clips_search_generation_delete",
                                 // the assignments' generation and what moves it
                                 "table assignment_generation",
                                 "trigger assignments_generation_insert",
                                 "trigger assignments_generation_update",
                                 "trigger assignments_generation_delete",
                                 "trigger clips_assignment_generation_update",
                                 "trigger clips_assignment_generation_delete"};
  EXPECT_EQ(names, expected);

  std::vector<std::string> columns;
  auto info = db.prepare("SELECT name FROM pragma_table_info('clips') ORDER BY cid");
  while (info->step().value()) columns.push_back(info->text(0).value());
  EXPECT_EQ(columns, (std::vector<std::string>{"id",
                                               "type",
                                               "content",
                                               "content_hash",
                                               "source_app",
                                               "source_process",
                                               "created_at",
                                               "pinned",
                                               "size_bytes",
                                               "blob_path",
                                               "source_exe",
                                               "visibility",
                                               "rich_rtf",
                                               "rich_html",
                                               "without_own_rules",
                                               "original_content",
                                               "original_rich_rtf",
                                               "original_rich_html",
                                               "masked_by",
                                               "saved",
                                               "title",
                                               "origin",
                                               "user_masked",
                                               "last_pasted_at",
                                               "source_site",
                                               "source_site_key",
                                               "text_trigger",
                                               "trigger_ignore_case",
                                               "user_unmasked",
                                               "cloud_opt_out",
                                               "quick_transform"}));
  EXPECT_EQ(query_int(db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(db, "SELECT journal_mode = 'wal' FROM pragma_journal_mode"), 1);
}

// The schema as older releases left their files, written out whole (not built from the
// migration steps under test).
constexpr const char* kVersion1 =
    "CREATE TABLE clips (id TEXT PRIMARY KEY, type INTEGER NOT NULL, content BLOB NOT NULL, "
    "content_hash BLOB NOT NULL UNIQUE, source_app TEXT, source_process TEXT, created_at INTEGER NOT NULL, "
    "pinned INTEGER NOT NULL DEFAULT 0, size_bytes INTEGER NOT NULL DEFAULT 0, blob_path TEXT);"
    "CREATE INDEX ix_clips_list ON clips (pinned DESC, created_at DESC);"
    "CREATE INDEX ix_clips_source ON clips (source_app, created_at DESC);";

constexpr const char* kVersion6 =
    "CREATE TABLE clips (id TEXT PRIMARY KEY, type INTEGER NOT NULL, content BLOB NOT NULL, "
    "content_hash BLOB NOT NULL UNIQUE, source_app TEXT, source_process TEXT, created_at INTEGER NOT NULL, "
    "pinned INTEGER NOT NULL DEFAULT 0, size_bytes INTEGER NOT NULL DEFAULT 0, blob_path TEXT, source_exe TEXT, "
    "visibility INTEGER NOT NULL DEFAULT 0, rich_rtf BLOB, rich_html BLOB, "
    "without_own_rules INTEGER NOT NULL DEFAULT 0, original_content BLOB, original_rich_rtf BLOB, "
    "original_rich_html BLOB, masked_by BLOB);"
    "CREATE INDEX ix_clips_list ON clips (pinned DESC, created_at DESC);"
    "CREATE INDEX ix_clips_source ON clips (source_app, created_at DESC);";

constexpr const char* kVersion11 =
    "CREATE TABLE clips (id TEXT PRIMARY KEY, type INTEGER NOT NULL, content BLOB NOT NULL, "
    "content_hash BLOB NOT NULL UNIQUE, source_app TEXT, source_process TEXT, created_at INTEGER NOT NULL, "
    "pinned INTEGER NOT NULL DEFAULT 0, size_bytes INTEGER NOT NULL DEFAULT 0, blob_path TEXT, source_exe TEXT, "
    "visibility INTEGER NOT NULL DEFAULT 0, rich_rtf BLOB, rich_html BLOB, "
    "without_own_rules INTEGER NOT NULL DEFAULT 0, original_content BLOB, original_rich_rtf BLOB, "
    "original_rich_html BLOB, masked_by BLOB, saved INTEGER NOT NULL DEFAULT 0, title BLOB, "
    "origin INTEGER NOT NULL DEFAULT 0, user_masked INTEGER NOT NULL DEFAULT 0, last_pasted_at INTEGER, "
    "shortcut TEXT, source_site BLOB, source_site_key BLOB);"
    "CREATE INDEX ix_clips_list ON clips (pinned DESC, created_at DESC);"
    "CREATE INDEX ix_clips_source ON clips (source_app, created_at DESC);"
    "CREATE INDEX ix_clips_saved ON clips (saved, created_at DESC);"
    "CREATE UNIQUE INDEX ux_clips_shortcut ON clips (shortcut) WHERE shortcut IS NOT NULL;"
    "CREATE INDEX ix_clips_source_site ON clips (source_site_key, created_at DESC);"
    "CREATE INDEX ix_clips_created ON clips (created_at DESC);"
    "CREATE INDEX ix_clips_pasted ON clips ((last_pasted_at IS NULL), last_pasted_at DESC, created_at DESC);"
    "CREATE INDEX ix_clips_origin_source ON clips (origin, source_site_key, source_app, created_at DESC);"
    "CREATE TABLE collections (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL);"
    "CREATE TABLE clip_collections (clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, "
    "collection_id TEXT NOT NULL REFERENCES collections (id) ON DELETE CASCADE, "
    "PRIMARY KEY (clip_id, collection_id)) WITHOUT ROWID;"
    "CREATE INDEX ix_clip_collections_collection ON clip_collections (collection_id);"
    "CREATE TABLE assignments (id TEXT PRIMARY KEY, clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, "
    "data BLOB NOT NULL, target_key BLOB NOT NULL, position INTEGER NOT NULL);"
    "CREATE INDEX ix_assignments_clip ON assignments (clip_id, position);"
    "CREATE INDEX ix_assignments_target ON assignments (target_key);"
    "CREATE TABLE forms (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL, target BLOB, "
    "revision INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE form_fields (form_id TEXT NOT NULL REFERENCES forms (id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, clip_id TEXT REFERENCES clips (id) ON DELETE SET NULL, "
    "PRIMARY KEY (form_id, position), UNIQUE (form_id, clip_id)) WITHOUT ROWID;"
    "CREATE INDEX ix_form_fields_clip ON form_fields (clip_id);";

constexpr const char* kVersion19 =
    "CREATE TABLE clips (id TEXT PRIMARY KEY, type INTEGER NOT NULL, content BLOB NOT NULL, "
    "content_hash BLOB NOT NULL UNIQUE, source_app TEXT, source_process TEXT, created_at INTEGER NOT NULL, "
    "pinned INTEGER NOT NULL DEFAULT 0, size_bytes INTEGER NOT NULL DEFAULT 0, blob_path TEXT, source_exe TEXT, "
    "visibility INTEGER NOT NULL DEFAULT 0, rich_rtf BLOB, rich_html BLOB, "
    "without_own_rules INTEGER NOT NULL DEFAULT 0, original_content BLOB, original_rich_rtf BLOB, "
    "original_rich_html BLOB, masked_by BLOB, saved INTEGER NOT NULL DEFAULT 0, title BLOB, "
    "origin INTEGER NOT NULL DEFAULT 0, user_masked INTEGER NOT NULL DEFAULT 0, last_pasted_at INTEGER, "
    "source_site BLOB, source_site_key BLOB, text_trigger TEXT, trigger_ignore_case INTEGER NOT NULL DEFAULT 0, "
    "user_unmasked INTEGER NOT NULL DEFAULT 0, cloud_opt_out INTEGER NOT NULL DEFAULT 0, quick_transform TEXT);"
    "CREATE INDEX ix_clips_list ON clips (pinned DESC, created_at DESC);"
    "CREATE INDEX ix_clips_source ON clips (source_app, created_at DESC);"
    "CREATE INDEX ix_clips_saved ON clips (saved, created_at DESC);"
    "CREATE INDEX ix_clips_source_site ON clips (source_site_key, created_at DESC);"
    "CREATE INDEX ix_clips_created ON clips (created_at DESC);"
    "CREATE INDEX ix_clips_pasted ON clips ((last_pasted_at IS NULL), last_pasted_at DESC, created_at DESC);"
    "CREATE INDEX ix_clips_origin_source ON clips (origin, source_site_key, source_app, created_at DESC);"
    "CREATE UNIQUE INDEX ux_clips_trigger ON clips (text_trigger) WHERE text_trigger IS NOT NULL;"
    "CREATE TABLE collections (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL, places BLOB);"
    "CREATE TABLE clip_collections (clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, "
    "collection_id TEXT NOT NULL REFERENCES collections (id) ON DELETE CASCADE, "
    "PRIMARY KEY (clip_id, collection_id)) WITHOUT ROWID;"
    "CREATE INDEX ix_clip_collections_collection ON clip_collections (collection_id);"
    "CREATE TABLE assignments (id TEXT PRIMARY KEY, clip_id TEXT NOT NULL REFERENCES clips (id) ON DELETE CASCADE, "
    "data BLOB NOT NULL, target_key BLOB NOT NULL, position INTEGER NOT NULL);"
    "CREATE INDEX ix_assignments_clip ON assignments (clip_id, position);"
    "CREATE INDEX ix_assignments_target ON assignments (target_key);"
    "CREATE TABLE forms (id TEXT PRIMARY KEY, name BLOB NOT NULL, position INTEGER NOT NULL, target BLOB, "
    "revision INTEGER NOT NULL DEFAULT 0, places BLOB);"
    "CREATE TABLE form_fields (form_id TEXT NOT NULL REFERENCES forms (id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, clip_id TEXT REFERENCES clips (id) ON DELETE SET NULL, "
    "PRIMARY KEY (form_id, position), UNIQUE (form_id, clip_id)) WITHOUT ROWID;"
    "CREATE INDEX ix_form_fields_clip ON form_fields (clip_id);"
    "CREATE TABLE sync_identity (id INTEGER PRIMARY KEY CHECK (id = 1), device_id TEXT NOT NULL, "
    "private_key BLOB NOT NULL);"
    "CREATE TABLE sync_devices (id TEXT PRIMARY KEY, public_key BLOB NOT NULL UNIQUE, shown BLOB NOT NULL, "
    "kind INTEGER NOT NULL, paired_at INTEGER NOT NULL, last_seen INTEGER);";

// Writes an old file: its schema, its user version and two clips (one pinned) through `rows`.
void write_old_file(StoreFixture& f, const char* schema, int version, const std::string& extra) {
  auto db = Connection::open(f.db_path()).value();
  exec(db, schema);
  f.insert_raw(db, {.id = "00000000000040008000000000000001", .content = "pinned text", .pinned = 1});
  f.insert_raw(db, {.id = "00000000000040008000000000000002", .content = "plain text"});
  if (!extra.empty()) exec(db, extra);
  exec(db, "PRAGMA user_version = " + std::to_string(version));
}

std::map<std::string, std::string> fresh_schema() {
  StoreFixture fresh;
  auto store = fresh.open();
  auto locked = store->lock();
  return schema_of(locked.db());
}

TEST(Schema, OlderFilesMigrateWithTheirRows) {
  struct Case {
    int version;
    const char* schema;
    std::string extra;  // rows only that version could hold
    bool pins_saved;    // the step to 7 ran and marked pinned clips saved
  } cases[] = {
      {1, kVersion1, "", true},
      {6, kVersion6, "UPDATE clips SET visibility = 0, source_exe = 'C:\\\\x.exe'", true},
      {11, kVersion11,
       "UPDATE clips SET shortcut = 'ctrl+1', saved = 0 WHERE id = '00000000000040008000000000000002';"
       "INSERT INTO collections VALUES ('0000000000004000800000000000c011', x'00', 0);"
       "INSERT INTO clip_collections VALUES ('00000000000040008000000000000002', '0000000000004000800000000000c011');",
       false},
      {19, kVersion19,
       "INSERT INTO sync_devices VALUES ('0000000000004000800000000000d001', x'01', x'02', 0, 1, NULL);"
       "INSERT INTO sync_identity VALUES (1, 'dev', x'03');",
       false},
  };
  auto expected_schema = fresh_schema();
  for (const auto& c : cases) {
    SCOPED_TRACE("from version " + std::to_string(c.version));
    StoreFixture f;
    write_old_file(f, c.schema, c.version, c.extra);
    auto store = f.open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->store_flag());
    {
      auto locked = store->lock();
      Connection& db = locked.db();
      EXPECT_EQ(query_int(db, "PRAGMA user_version"), 21);
      EXPECT_EQ(schema_of(db), expected_schema);
      EXPECT_EQ(query_int(db, "SELECT count(*) FROM clips"), 2);
      EXPECT_EQ(query_int(db, "SELECT saved FROM clips WHERE id = '00000000000040008000000000000001'"),
                c.pins_saved ? 1 : 0);
      EXPECT_EQ(query_int(db, "SELECT saved FROM clips WHERE id = '00000000000040008000000000000002'"), 0);
      if (c.version == 11) {
        EXPECT_EQ(query_int(db, "SELECT count(*) FROM clip_collections"), 1);
      }
      // Devices paired before version 20 must pair again; the identity stays.
      if (c.version == 19) {
        EXPECT_EQ(query_int(db, "SELECT count(*) FROM sync_devices"), 0);
        EXPECT_EQ(query_int(db, "SELECT count(*) FROM sync_identity"), 1);
      }
    }
    auto rows = f.search_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].second, "pinned text");
    EXPECT_EQ(rows[1].second, "plain text");
  }
}

TEST(Schema, NegativeVersionRunsEveryStep) {
  StoreFixture f;
  {
    auto db = Connection::open(f.db_path()).value();
    exec(db, "PRAGMA user_version = -3");
  }
  auto store = f.open();
  ASSERT_TRUE(store);
  auto locked = store->lock();
  EXPECT_EQ(query_int(locked.db(), "PRAGMA user_version"), 21);
  EXPECT_EQ(schema_of(locked.db()), fresh_schema());
}

TEST(Schema, CurrentFileRunsNoStepButRebuildsTheSearchTableAndGainsUpdateCheck) {
  StoreFixture f;
  ASSERT_TRUE(f.open());
  f.insert_raw({.content = "kept across starts"});
  {
    auto locked = f.store().lock();
    exec(locked.db(), "DROP TABLE update_check");  // as a file written before the table existed
  }
  f.close();
  testing::LogCapture log;
  auto store = f.open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(log.has(spdlog::level::info, "search index rebuilt with 1 entries"));
  auto locked = store->lock();
  EXPECT_EQ(query_int(locked.db(), "PRAGMA user_version"), 21);
  exec(locked.db(), "INSERT INTO update_check (id, last_success_ms, latest_seen_ms) VALUES (1, 5, 6)");
  auto second = locked.db().execute_batch("INSERT INTO update_check (id) VALUES (2)");
  EXPECT_FALSE(second);  // one row only
}

TEST(Schema, UpdateCheckRowSurvivesReopening) {
  StoreFixture f;
  ASSERT_TRUE(f.open());
  {
    auto locked = f.store().lock();
    exec(locked.db(), "INSERT INTO update_check VALUES (1, 10, 20)");
  }
  ASSERT_TRUE(f.open());
  auto locked = f.store().lock();
  EXPECT_EQ(query_int(locked.db(), "SELECT last_success_ms + latest_seen_ms FROM update_check WHERE id = 1"), 30);
}

TEST(Schema, NewerFileIsRefusedAndLeftByteForByte) {
  for (const char* journal : {"WAL", "DELETE"}) {
    SCOPED_TRACE(journal);
    StoreFixture f;
    {
      auto db = Connection::open(f.db_path()).value();
      exec(db, std::string("PRAGMA journal_mode=") + journal);
      exec(db, "CREATE TABLE clips (id TEXT PRIMARY KEY, future_column BLOB); PRAGMA user_version = 22");
    }
    auto before = read_file(f.db_path()).value();
    {
      auto store = open_store(f.db_path(), f.shared_cipher(), std::make_shared<testing::ManualClock>());
      ASSERT_TRUE(store) << store.error().text();
      auto migrated = (*store)->migrate_and_index();
      ASSERT_FALSE(migrated);
      EXPECT_EQ(migrated.error().kind, StoreError::Kind::SchemaTooNew);
      EXPECT_EQ(migrated.error().text(), "schema version 22 is newer than supported 21");
      EXPECT_FALSE((*store)->store_flag());
    }
    EXPECT_EQ(read_file(f.db_path()).value(), before);
    auto db = Connection::open(f.db_path()).value();
    EXPECT_EQ(query_int(db, "SELECT count(*) FROM sqlite_master WHERE name = 'update_check'"), 0);
  }
}

TEST(Schema, FailingStepRollsTheWholeMigrationBack) {
  StoreFixture f;
  {
    // A version-3 file that somehow already has the column step 6 adds: steps 4 and 5 succeed,
    // step 6 fails, and nothing of 4 and 5 may remain.
    auto db = Connection::open(f.db_path()).value();
    exec(db, std::string(kVersion1) +
                 "ALTER TABLE clips ADD COLUMN source_exe TEXT; ALTER TABLE clips ADD COLUMN visibility INTEGER "
                 "NOT NULL DEFAULT 0; ALTER TABLE clips ADD COLUMN rich_rtf BLOB; ALTER TABLE clips ADD COLUMN "
                 "rich_html BLOB; ALTER TABLE clips ADD COLUMN masked_by BLOB;");
    f.insert_raw(db, {.content = "survivor"});
    exec(db, "PRAGMA user_version = 3");
  }
  auto store = open_store(f.db_path(), f.shared_cipher(), std::make_shared<testing::ManualClock>()).value();
  auto migrated = store->migrate_and_index();
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().text(), "database: duplicate column name: masked_by");
  EXPECT_FALSE(store->store_flag());
  auto locked = store->lock();
  Connection& db = locked.db();
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_int(db, "PRAGMA user_version"), 3);
  EXPECT_EQ(query_int(db,
                      "SELECT count(*) FROM pragma_table_info('clips') WHERE name IN "
                      "('without_own_rules', 'original_content')"),
            0);
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM clips"), 1);
}

TEST(Schema, FileThatIsNoDatabaseIsRefusedUntouched) {
  StoreFixture f;
  std::string junk(4096, 'x');
  ASSERT_TRUE(write_file_atomic(f.db_path(), std::string_view(junk)));
  auto store = open_store(f.db_path(), f.shared_cipher(), std::make_shared<testing::ManualClock>());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(), "database: file is not a database");
  EXPECT_EQ(as_text(read_file(f.db_path()).value()), junk);
}

}  // namespace
}  // namespace qm
