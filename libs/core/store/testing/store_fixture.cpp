#include "core/store/testing/store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_row.h"
#include "core/store/db/short_word_index.h"
#include "core/store/search/search_text.h"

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

namespace {

// Whether the indexes give the row as a candidate of its own text: the trigram table for its
// trigrams, the short-word index for its first character.
bool indexes_find(Connection& db, std::int64_t rowid, const std::string& text) {
  SearchTerms terms;
  terms.words = {text};
  if (auto trigrams = trigram_query(terms)) {
    auto found = has_row(db, "SELECT 1 FROM temp.clips_fts WHERE clips_fts MATCH ? AND rowid = ?",
                         {SqlValue::text(*trigrams), SqlValue::integer(rowid)});
    if (!found || !*found) return false;
  }
  if (text.empty()) return true;
  std::size_t first = 1;
  while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
  auto rows = db.short_words().rows_with(std::vector<std::string>{text.substr(0, first)});
  return !rows || std::binary_search(rows->begin(), rows->end(), rowid);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StoreFixture::search_rows() {
  auto locked = store_->lock();
  Connection& db = locked.db();
  auto stmt = db.prepare("SELECT c.id, c.type, c.content, c.visibility, c.title, c.rowid FROM clips c ORDER BY c.rowid");
  EXPECT_TRUE(stmt) << stmt.error().text();
  std::vector<std::pair<std::string, std::string>> rows;
  while (stmt && stmt->step().value_or(false)) {
    auto entry = open_search_row(read_sealed_row(*stmt), *cipher_, false);
    if (!entry || !*entry) continue;
    const SearchEntry& e = **entry;
    if (db.search_index().complete) {
      EXPECT_TRUE(indexes_find(db, e.rowid, e.text)) << "the indexes miss " << e.id_text;
    }
    rows.emplace_back(e.id_text, e.text);
  }
  return rows;
}

std::string StoreFixture::search_text(const Id& id) {
  for (auto& [row_id, text] : search_rows())
    if (row_id == id_text(id)) return text;
  return "<none>";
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
