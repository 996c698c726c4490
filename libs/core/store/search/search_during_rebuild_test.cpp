#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/crypto/master_key.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/search/clip_query.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using testing::RawClip;

// A gate the rebuild waits at, once its own table is full, until the test opens it.
class Gate {
 public:
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void wait_for_arrival() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false, open_ = false;
};

CapturedClip captured_text_clip(const std::string& text) {
  CapturedClip c;
  c.content = to_bytes(text);
  c.size_bytes = text.size();
  return c;
}

CapturedClip clip_of(ClipKind kind, const std::string& content) {
  CapturedClip c = captured_text_clip(content);
  c.kind = kind;
  return c;
}

// One history of every kind of search text, searched through the complete table and while the
// table is being rebuilt: the answers must be the same, page by page, in every order.
class SearchDuringRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = f_.open();
    const char* texts[] = {"abc", "xAb", "caf\u00e9 au lait", "cafe\u0301 decomposed", "\U0001F600!", "",
                           "line\nbreak", "under_score", "ab ab ab", "Ab", "tab\tstop", "the quote \"q\" mark"};
    for (const char* text : texts) add(captured_text_clip(text));
    add(clip_of(ClipKind::Files, R"(["C:\\Users\\ana\\report.docx","/home/ana/notes.md"])"));
    add(clip_of(ClipKind::Image, R"({"width":640,"height":480,"format":"png","hash":null})"));
    for (int i = 0; i < 1600; ++i)
      add(captured_text_clip(fmt::format("{} item {} {}", i % 2 ? "odd" : "even", i, i % 7 == 0 ? "zq" : "zz")));
    auto secret = store_->insert_captured(captured_text_clip("secret zq token"));
    ASSERT_TRUE(secret);
    ASSERT_TRUE(store_->mask_by_rule({secret->clip.id}, std::nullopt));
    // Rows as older programs or damaged files left them: titled (masked or not), unreadable.
    ContentCipher other(MasterKey::random());
    // Each at a time of its own, so that every order is total.
    const RawClip raw[] = {{.content = "body zq", .title = "Title ab"},
                           {.content = "hidden body", .title = "shown zz", .visibility = 1},
                           {.id = "not-an-id", .content = "zq item lost"},
                           {.type = 3, .content = "zq item odd type"},
                           {.content = "zq item foreign", .seal_with = &other}};
    TimeMs at = 1'600'000'000'000;
    for (RawClip row : raw) {
      row.created_at = at += 1000;
      f_.insert_raw(row);
    }
    // Rows written straight into the table reach the search table at the next start.
    store_.reset();
    store_ = f_.open();
  }
  void add(CapturedClip clip) {
    f_.clock().advance(1000);
    ASSERT_TRUE(store_->insert_captured(std::move(clip)));
  }

  // Every query's answer, by a description of the query.
  std::map<std::string, Ids> answers(SqliteClipStore& store) {
    const char* searches[] = {"ab",   "Ab",        "b",      "\u00e9",   "e\u0301", "caf\u00e9", "\U0001F600!",
                              "zq",   "zz",        "item",   "odd 1",    "item zq", "7 zq",      "ab ab",
                              "zz item 15", "Title", "shown", "hidden", "secret", "C:\\Users", "640 \u00d7 480",
                              "\"q\"", "lost",     "nothing here"};
    const ClipOrder orders[] = {ClipOrder::PinnedFirst, ClipOrder::Newest, ClipOrder::Oldest, ClipOrder::Title,
                                ClipOrder::LastPasted};
    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{200, 0}, {5, 3}};
    std::map<std::string, Ids> out;
    for (const char* search : searches)
      for (ClipOrder order : orders)
        for (auto [limit, offset] : pages) {
          ClipQuery q;
          q.search = search;
          q.order = order;
          q.limit = limit;
          q.offset = offset;
          auto clips = store.query_clips(q);
          EXPECT_TRUE(clips) << clips.error().text();
          Ids& ids = out[fmt::format("{} / order {} / {}+{}", search, static_cast<int>(order), offset, limit)];
          if (clips)
            for (const auto& c : *clips) ids.push_back(id_text(c.id));
        }
    return out;
  }
  void expect_same(const std::map<std::string, Ids>& got, const std::map<std::string, Ids>& expected,
                   const char* when) {
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [query, ids] : expected) EXPECT_EQ(got.at(query), ids) << when << ": " << query;
  }

  // The store reopened with its schema migrated and its search table empty, not complete.
  std::shared_ptr<SqliteClipStore> reopen_unindexed() {
    store_.reset();
    f_.close();
    auto store = open_store(f_.db_path(), f_.shared_cipher(), f_.shared_clock());
    EXPECT_TRUE(store) << store.error().text();
    EXPECT_TRUE((*store)->migrate());
    return *store;
  }

  testing::StoreFixture f_;
  std::shared_ptr<SqliteClipStore> store_;
};

TEST_F(SearchDuringRebuildTest, AnswersAsTheCompleteTableBeforeAndWhileItIsRebuilt) {
  const auto complete = answers(*store_);
  auto store = reopen_unindexed();
  EXPECT_FALSE(store->store_flag());
  expect_same(answers(*store), complete, "before the rebuild");

  Gate gate;
  testing::LogCapture log;
  std::jthread rebuild([&] {
    auto built = store->rebuild_search_index({}, [&] { gate.arrive_and_wait(); });
    EXPECT_TRUE(built) << built.error().text();
  });
  gate.wait_for_arrival();
  expect_same(answers(*store), complete, "while the rebuild's table waits");
  gate.open();
  rebuild.join();
  expect_same(answers(*store), complete, "after the rebuild");
  EXPECT_TRUE(log.has(spdlog::level::info, "search index rebuilt with 1615 entries"));
  EXPECT_TRUE(log.contains("search index complete after "));
}

// Clips captured, edited, masked, deleted, or the whole history cleared while the rebuild fills
// its table: the table it hands over answers as one rebuilt from the clips as they are then.
TEST_F(SearchDuringRebuildTest, ChangesDuringTheRebuildAreInTheTableItHandsOver) {
  struct Case {
    const char* name;
    std::function<void(SqliteClipStore&)> change;
  };
  const Case cases[] = {
      {"captured, edited, masked, deleted",
       [](SqliteClipStore& store) {
         ASSERT_TRUE(store.insert_captured(captured_text_clip("fresh zq ab item")));
         ClipQuery q;
         q.search = "odd 1";
         q.limit = 3;
         auto found = store.query_clips(q);
         ASSERT_TRUE(found);
         ASSERT_EQ(found->size(), 3u);
         ASSERT_TRUE(store.merge_clip_into((*found)[0].id, "rewritten \u00e9 zq", false, std::nullopt, false));
         ASSERT_TRUE(store.mask_by_rule({(*found)[1].id}, std::nullopt));
         ASSERT_TRUE(store.remove_clip((*found)[2].id));
       }},
      {"history cleared, then one capture",
       [](SqliteClipStore& store) {
         ASSERT_TRUE(store.clear_history(false));
         ASSERT_TRUE(store.insert_captured(captured_text_clip("after the clear zq ab item")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = reopen_unindexed();
    Gate gate;
    std::jthread rebuild([&] {
      auto built = store->rebuild_search_index({}, [&] { gate.arrive_and_wait(); });
      EXPECT_TRUE(built) << built.error().text();
    });
    gate.wait_for_arrival();
    c.change(*store);
    const auto changed = answers(*store);
    gate.open();
    rebuild.join();
    EXPECT_TRUE(store->store_flag());
    expect_same(answers(*store), changed, "handed over");
    // The same history searched through a table rebuilt from scratch.
    store.reset();
    store_ = f_.open();
    expect_same(answers(*store_), changed, "rebuilt from scratch");
  }
}

TEST_F(SearchDuringRebuildTest, AStoppedRebuildLeavesSearchesReadingTheClips) {
  const auto complete = answers(*store_);
  auto store = reopen_unindexed();
  std::stop_source stop;
  stop.request_stop();
  auto built = store->rebuild_search_index(stop.get_token());
  ASSERT_FALSE(built);
  EXPECT_FALSE(store->store_flag());
  ASSERT_TRUE(store->insert_captured(captured_text_clip("after the stop zq")));
  auto after = answers(*store);
  // Everything found before is still found; the new clip too.
  ClipQuery q;
  q.search = "after the stop";
  auto found = store->query_clips(q);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(after.at("odd 1 / order 0 / 0+200"), complete.at("odd 1 / order 0 / 0+200"));
}

}  // namespace
}  // namespace qm
