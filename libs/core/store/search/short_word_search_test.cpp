#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"
#include "core/store/search/clip_query.h"
#include "core/store/search/search_text.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// One database, each search run both ways: through select_clips with the indexes (the short-word
// index, the trigrams) and through the clips' own search texts alone.
class ShortWordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* texts[] = {"abc", "xAb", "caf\u00e9 au lait", "cafe\u0301 decomposed", "q\u0301 mark", "\U0001F600!",
                           "", "line\nbreak", "under_score", "ab ab ab", "Ab", "tab\tstop"};
    TimeMs at = 1000;
    for (const char* text : texts) add(text, at += 10);
    // Enough clips for every way a search meets its matches: a few, more than kListedMatches
    // (bound as a list or tested in page order), more than kBoundMatches is not needed here.
    for (int i = 0; i < 2600; ++i)
      add(fmt::format("{} item {} {}", i % 2 ? "odd" : "even", i, i % 7 == 0 ? "zq" : "zz"), at += 10);
    s_.exec("UPDATE clips SET pinned = 1 WHERE rowid % 97 = 0");
    // A masked clip is searched by its title only.
    s_.exec("UPDATE clips SET visibility = 1, title = ? WHERE rowid = 3",
            {SqlValue::blob(s_.cipher().encrypt_text("hidden xy").value())});
    auto locked = s_.store().lock();
    ASSERT_TRUE(rebuild_search_table(locked.db(), s_.cipher()));
  }
  void add(const std::string& text, TimeMs at) {
    CapturedClip c;
    c.content = to_bytes(text);
    ASSERT_TRUE(insert_captured_clip(s_.store(), c, at));
  }
  Ids through_store(const ClipQuery& q) {
    auto clips = select_clips(s_.store(), q);
    EXPECT_TRUE(clips) << clips.error().text();
    Ids out;
    if (clips)
      for (const auto& c : *clips) out.push_back(id_text(c.id));
    return out;
  }
  // The query's search as the clips themselves answer it: each clip tested against its own
  // search text, as while the search table is rebuilt.
  Ids through_scan(const ClipQuery& q) {
    auto mark_complete = [&](bool complete) {
      auto locked = s_.store().lock();
      locked.db().search_index().complete = complete;
    };
    mark_complete(false);
    Ids ids = through_store(q);
    mark_complete(true);
    return ids;
  }
  void expect_both_ways(const char* why) {
    const char* searches[] = {"ab",   "Ab",     "b",   "\u00e9",     "e\u0301", "f\u00e9", "\u0301", "\U0001F600!",
                              "zq",   "zz",     "z",   "od",         "ev",      "1",       "7 zq",   "item zq",
                              "odd 1", "ab ab",  "xy",  "hidden",     "qq",      "a b c",   "_s",     "ne"};
    const ClipOrder orders[] = {ClipOrder::PinnedFirst, ClipOrder::Newest, ClipOrder::Oldest};
    const std::pair<std::uint64_t, std::uint64_t> pages[] = {{200, 0}, {5, 3}, {100000, 0}};
    for (const char* search : searches)
      for (ClipOrder order : orders)
        for (auto [limit, offset] : pages) {
          ClipQuery q;
          q.search = search;
          q.order = order;
          q.limit = limit;
          q.offset = offset;
          EXPECT_EQ(through_store(q), through_scan(q))
              << why << ": " << search << " order " << static_cast<int>(order) << " limit " << limit;
        }
  }
  testing::OpenStore s_;
};

TEST_F(ShortWordSearchTest, FindsWhatTheSubstringTestFinds) { expect_both_ways("rebuilt"); }

// The upkeep keeps the index in step: clips added, edited into other texts, masked, deleted.
TEST_F(ShortWordSearchTest, StaysInStepThroughTheUpkeep) {
  add("fresh zq ab", 900000);
  s_.exec("UPDATE clips SET visibility = 1 WHERE rowid = 20");
  s_.exec("DELETE FROM clips WHERE rowid IN (21, 22)");
  s_.exec("UPDATE clips SET content = ? WHERE rowid = 30",
          {SqlValue::blob(s_.cipher().encrypt_text("now \u00e9 ab zq").value())});
  std::string masked = s_.text("SELECT id FROM clips WHERE rowid = 20");
  std::string rewritten = s_.text("SELECT id FROM clips WHERE rowid = 30");
  {
    auto locked = s_.store().lock();
    Connection& db = locked.db();
    ASSERT_TRUE(refresh_search_row(db, s_.cipher(), masked));
    std::int64_t gone[] = {21, 22};
    ASSERT_TRUE(delete_search_rows(db, gone));
    ASSERT_TRUE(refresh_search_row(db, s_.cipher(), rewritten));
  }
  expect_both_ways("after upkeep");
}

// A change whose transaction rolls back leaves the index as it was, as it leaves the table.
TEST_F(ShortWordSearchTest, RolledBackUpkeepLeavesTheIndexAsItWas) {
  std::string rewritten = s_.text("SELECT id FROM clips WHERE rowid = 40");
  {
    auto locked = s_.store().lock();
    Connection& db = locked.db();
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    std::int64_t gone[] = {1, 2, 3};
    ASSERT_TRUE(delete_search_rows(db, gone));
    ASSERT_TRUE(put_search_row(db, 40, rewritten, "qq"));
    ASSERT_TRUE(empty_search_table(db));
  }
  expect_both_ways("rolled back");
}

TEST_F(ShortWordSearchTest, EmptiedTableFindsNothing) {
  {
    auto locked = s_.store().lock();
    ASSERT_TRUE(empty_search_table(locked.db()));
    EXPECT_EQ(locked.db().short_words().row_count(), 0u);
  }
  ClipQuery q;
  q.search = "ab";
  EXPECT_EQ(through_store(q), Ids{});
}

}  // namespace
}  // namespace qm
