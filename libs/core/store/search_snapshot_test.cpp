#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "base/atomic_file.h"
#include "core/crypto/master_key.h"
#include "core/store/blob_sweep.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/db/search_snapshot.h"
#include "core/store/received_sweep.h"
#include "core/store/search/clip_query.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::StoreFixture;

// Searches that reach the trigram table (three characters and more), the short-word index (one
// or two), several words, and nothing.
const std::vector<std::string> kSearches = {"kiwi", "zq", "q", "the orchard", "mango", "absent word"};

std::string file_text(const fs::path& file) {
  auto bytes = read_file(file);
  return bytes ? std::string(as_text(ByteView(*bytes))) : std::string();
}

CapturedClip text_clip(std::string_view text) {
  CapturedClip copy;
  copy.content = to_bytes(text);
  copy.size_bytes = text.size();
  copy.source_app = "Notepad";
  copy.source_process = "notepad";
  return copy;
}

void copy_text(SqliteClipStore& store, std::string_view text) {
  auto stored = store.insert_captured(text_clip(text));
  ASSERT_TRUE(stored) << stored.error().text();
}

// Each search's clips, by their texts, in the store's order.
std::vector<std::vector<std::string>> answers(SqliteClipStore& store) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& search : kSearches) {
    ClipQuery q;
    q.search = search;
    auto found = store.query_clips(q);
    EXPECT_TRUE(found) << found.error().text();
    std::vector<std::string> texts;
    if (found)
      for (const Clip& clip : *found) texts.push_back(clip.content);
    out.push_back(std::move(texts));
  }
  return out;
}

// Each search's answer worked out from the texts themselves (newest first, as the store orders).
std::vector<std::vector<std::string>> expected_answers(const std::vector<std::string>& oldest_first) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& search : kSearches) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < search.size();) {
      std::size_t space = search.find(' ', at);
      if (space == std::string::npos) space = search.size();
      words.push_back(search.substr(at, space - at));
      at = space + 1;
    }
    std::vector<std::string> texts;
    for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it)
      if (std::ranges::all_of(words, [&](const std::string& w) { return it->find(w) != std::string::npos; }))
        texts.push_back(*it);
    out.push_back(std::move(texts));
  }
  return out;
}

// A data folder with a history, and the store opened on it as the program opens it.
struct SnapshotHistory : StoreFixture {
  fs::path snapshot() const { return data_dir() / kSearchSnapshotName; }

  // A history with a complete table, its snapshot written, the store closed.
  void seed_and_snapshot() {
    open();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      clock().advance(1000);
      copy_text(store(), texts_[i]);
    }
    auto written = write_search_snapshot(store(), snapshot());
    ASSERT_TRUE(written) << written.error().text();
    ASSERT_TRUE(*written);
    close();
  }

  // The store as the program opens it: migrated, the table empty until the snapshot or a rebuild.
  std::shared_ptr<SqliteClipStore> open_as_the_program() {
    close();
    auto opened = open_store(db_path(), shared_cipher(), shared_clock());
    EXPECT_TRUE(opened);
    if (!opened) return nullptr;
    EXPECT_TRUE((*opened)->migrate());
    return *opened;
  }

  std::vector<std::string> texts_ = {"a kiwi from the orchard", "zq and the mango", "the orchard's gate",
                                     "kiwi, zq", "nothing to see", "q"};
};

class SearchSnapshotTest : public ::testing::Test, public SnapshotHistory {};

TEST_F(SearchSnapshotTest, ASnapshotLoadsAtTheNextStartAnswersAsTheRebuildAndKeepsInStep) {
  seed_and_snapshot();
  // Sealed: none of the clips' words can be read in the file.
  const std::string file = file_text(snapshot());
  EXPECT_GT(file.size(), 0u);
  EXPECT_EQ(file.find("orchard"), std::string::npos);

  auto store = open_as_the_program();
  auto loaded = load_search_snapshot(*store, snapshot());
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_TRUE(*loaded);
  EXPECT_TRUE(store->lock().db().search_index().complete);
  EXPECT_EQ(answers(*store), expected_answers(texts_));

  // The loaded table goes on following the history, and its next snapshot holds that too.
  clock().advance(1000);
  copy_text(*store, "zq kiwi pie");
  texts_.push_back("zq kiwi pie");
  EXPECT_EQ(answers(*store), expected_answers(texts_));
  ASSERT_TRUE(write_search_snapshot(*store, snapshot()).value_or(false));
  store.reset();

  // The program's start: a search that comes while the snapshot loads waits for it, and is
  // answered from the loaded table.
  store = open_as_the_program();
  store->start_search_rebuild();
  EXPECT_EQ(answers(*store), expected_answers(texts_));
  EXPECT_TRUE(store->store_flag());
}

// What may have happened to the snapshot or the history since it was written; each must leave
// the snapshot unused, and the rebuild then answers for the history as it is.
struct Mishap {
  const char* name;
  std::function<void(SnapshotHistory&)> apply;
};

void flip_byte_at(const fs::path& file, double fraction) {
  auto bytes = read_file(file).value();
  bytes[static_cast<std::size_t>(static_cast<double>(bytes.size() - 1) * fraction)] ^= 0x20;
  ASSERT_TRUE(write_file_atomic(file, ByteView(bytes)));
}

void cut_to(const fs::path& file, double fraction) {
  fs::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(file)) * fraction));
}

TEST_F(SearchSnapshotTest, AStaleDamagedOrForeignSnapshotIsNotLoadedAndTheRebuildAnswers) {
  const std::vector<Mishap> mishaps = {
      {"cut short by half", [](SnapshotHistory& t) { cut_to(t.snapshot(), 0.5); }},
      {"cut short by one byte",
       [](SnapshotHistory& t) { fs::resize_file(t.snapshot(), fs::file_size(t.snapshot()) - 1); }},
      {"empty", [](SnapshotHistory& t) { cut_to(t.snapshot(), 0); }},
      {"a byte flipped in its header", [](SnapshotHistory& t) { flip_byte_at(t.snapshot(), 0.0); }},
      {"a byte flipped in the middle", [](SnapshotHistory& t) { flip_byte_at(t.snapshot(), 0.5); }},
      {"its last byte flipped", [](SnapshotHistory& t) { flip_byte_at(t.snapshot(), 1.0); }},
      {"a clip stored after it was written",
       [](SnapshotHistory& t) {
         auto store = t.open_as_the_program();
         t.clock().advance(1000);
         copy_text(*store, "kiwi mango zq");
         t.texts_.push_back("kiwi mango zq");
       }},
      {"a clip changed by another program (a plain SQLite connection)",
       [](SnapshotHistory& t) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(t.db_path().c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "DELETE FROM clips WHERE rowid = (SELECT min(rowid) FROM clips)", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
         t.texts_.erase(t.texts_.begin());
       }},
      {"a snapshot from another data folder under the same key",
       [](SnapshotHistory& t) {
         testing::TempDir other;
         auto store = open_store(other.path() / "quillmere.db", t.shared_cipher(), t.shared_clock());
         ASSERT_TRUE(store && (*store)->migrate_and_index());
         for (const std::string& text : t.texts_) copy_text(**store, text);
         copy_text(**store, "kiwi only over there");
         ASSERT_TRUE(write_search_snapshot(**store, t.snapshot()).value_or(false));
       }},
      {"a snapshot sealed under another key",
       [](SnapshotHistory& t) {
         testing::TempDir other;
         auto cipher = std::make_shared<ContentCipher>(MasterKey::random());
         auto store = open_store(other.path() / "quillmere.db", cipher, t.shared_clock());
         ASSERT_TRUE(store && (*store)->migrate_and_index());
         copy_text(**store, "kiwi only over there");
         ASSERT_TRUE(write_search_snapshot(**store, t.snapshot()).value_or(false));
       }},
  };
  for (const Mishap& mishap : mishaps) {
    SCOPED_TRACE(mishap.name);
    SnapshotHistory t;
    t.seed_and_snapshot();
    mishap.apply(t);
    auto store = t.open_as_the_program();
    testing::LogCapture log;
    auto loaded = load_search_snapshot(*store, t.snapshot());
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_FALSE(*loaded);
    EXPECT_TRUE(log.contains("the search snapshot is not used"));
    EXPECT_FALSE(store->lock().db().search_index().complete);
    ASSERT_TRUE(store->rebuild_search_index({}));
    EXPECT_EQ(answers(*store), expected_answers(t.texts_));
  }
}

// A run killed (kill -9) after a change and before its exit wrote a new snapshot leaves the old
// snapshot, which no longer matches the history.
TEST_F(SearchSnapshotTest, ARunKilledBetweenAChangeAndItsSnapshotRebuildsAtTheNextStart) {
  seed_and_snapshot();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto store = open_as_the_program();
    if (!store || !load_search_snapshot(*store, snapshot()).value_or(false)) ::_exit(2);
    clock().advance(1000);
    if (!store->insert_captured(text_clip("kiwi stored before the kill"))) ::_exit(3);
    const char done = 1;
    (void)!::write(ready[1], &done, 1);
    ::pause();
    ::_exit(4);
  }
  ::close(ready[1]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1) << "the child failed before its change";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  texts_.push_back("kiwi stored before the kill");

  auto store = open_as_the_program();
  EXPECT_FALSE(load_search_snapshot(*store, snapshot()).value_or(true));
  ASSERT_TRUE(store->rebuild_search_index({}));
  EXPECT_EQ(answers(*store), expected_answers(texts_));
}

// The snapshot is the store's own file in the data folder: the start's sweeps of the payload and
// received folders never take it; an incomplete table writes none.
TEST_F(SearchSnapshotTest, TheSweepsLeaveTheSnapshotAndAnIncompleteTableWritesNone) {
  seed_and_snapshot();
  const std::string before = file_text(snapshot());
  auto store = open_as_the_program();
  EXPECT_FALSE(write_search_snapshot(*store, snapshot()).value_or(true));
  sweep_blob_folder(*store, data_dir() / "blobs");
  sweep_received_folder(*store, data_dir() / "received");
  EXPECT_EQ(file_text(snapshot()), before);
  EXPECT_TRUE(load_search_snapshot(*store, snapshot()).value_or(false));
}

}  // namespace
}  // namespace qm
