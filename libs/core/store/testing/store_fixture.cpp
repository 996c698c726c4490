#include "core/store/testing/store_fixture.h"

#include <gtest/gtest.h>

#include "core/store/db/connection.h"

namespace qm::testing {

StoreFixture::StoreFixture()
    : db_path_(env_.data_dir() / "quillmere.db"),
      cipher_(std::make_shared<ContentCipher>(MasterKey::random())),
      clock_(std::make_shared<ManualClock>()) {
  std::filesystem::create_directories(env_.data_dir() / "blobs");
}

std::shared_ptr<SqliteClipStore> StoreFixture::open() {
  store_.reset();
  auto opened = open_store(db_path_, cipher_, clock_);
  EXPECT_TRUE(opened) << opened.error().text();
  if (!opened) return nullptr;
  store_ = *opened;
  auto migrated = store_->migrate_and_index();
  EXPECT_TRUE(migrated) << migrated.error().text();
  return store_;
}

std::int64_t StoreFixture::insert_raw(Connection& db, const RawClip& clip) {
  const ContentCipher& seal = clip.seal_with ? *clip.seal_with : *cipher_;
  Bytes hash_input{static_cast<std::uint8_t>(clip.type)};
  hash_input.insert(hash_input.end(), clip.content.begin(), clip.content.end());
  auto hash = cipher_->keyed_hash(hash_input);
  // Columns of later versions only when set, so rows fit older files too.
  std::string columns = "id, type, content, content_hash, created_at, pinned";
  SqlValues values{SqlValue::text(clip.id),
                   SqlValue::integer(clip.type),
                   SqlValue::blob(seal.encrypt_text(clip.content).value()),
                   SqlValue::blob(ByteView(hash)),
                   SqlValue::integer(clip.created_at),
                   SqlValue::integer(clip.pinned)};
  if (clip.blob_path) {
    columns += ", blob_path";
    values.push_back(SqlValue::text(*clip.blob_path));
  }
  if (clip.visibility != 0) {
    columns += ", visibility";
    values.push_back(SqlValue::integer(clip.visibility));
  }
  if (clip.title) {
    columns += ", title";
    values.push_back(SqlValue::blob(seal.encrypt_text(*clip.title).value()));
  }
  auto stmt = db.prepare("INSERT INTO clips (" + columns + ") VALUES (" + placeholder_list(values.size()) + ")");
  EXPECT_TRUE(stmt) << stmt.error().text();
  if (!stmt) return -1;
  EXPECT_TRUE(stmt->bind(values));
  auto done = stmt->run();
  EXPECT_TRUE(done) << done.error().text();
  return db.last_insert_rowid();
}

std::int64_t StoreFixture::insert_raw(const RawClip& clip) {
  auto locked = store_->lock();
  return insert_raw(locked.db(), clip);
}

std::vector<std::pair<std::string, std::string>> StoreFixture::search_rows() {
  auto locked = store_->lock();
  auto stmt = locked.db().prepare("SELECT id, content FROM temp.clips_fts ORDER BY rowid");
  EXPECT_TRUE(stmt) << stmt.error().text();
  std::vector<std::pair<std::string, std::string>> rows;
  while (stmt && stmt->step().value_or(false)) rows.emplace_back(stmt->text(0).value(), stmt->text(1).value());
  return rows;
}

void exec(Connection& db, const std::string& sql) {
  auto done = db.execute_batch(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().text();
}

std::int64_t query_int(Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  EXPECT_TRUE(stmt) << sql << ": " << stmt.error().text();
  if (!stmt || !stmt->step().value_or(false)) return -1;
  return stmt->integer(0).value_or(-1);
}

}  // namespace qm::testing
