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

// One database, each search run both ways: through select_clips (the short-word index) and
// through the substring test itself, the instr condition over the search table's texts.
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
  // The query's search as the substring tests alone answer it.
  Ids through_instr(const ClipQuery& q) {
    static constexpr std::string_view kPattern =
        "SELECT c.id FROM (SELECT f.rowid AS entry, f.id FROM temp.clips_fts f WHERE {} ORDER BY f.rowid {} LIMIT -1) "
        "m JOIN clips c ON c.rowid = m.entry AND c.id = m.id ORDER BY {} LIMIT ? OFFSET ?";
    auto terms = parse_search_text(*q.search);
    SqlCondition search = search_table_condition(*terms);
    std::string order = q.order == ClipOrder::Oldest ? "c.created_at ASC, c.rowid DESC"
                        : q.order == ClipOrder::Newest ? "c.created_at DESC, c.rowid ASC"
                                                       : "c.pinned DESC, c.created_at DESC";
    std::string sql = fmt::format(fmt::runtime(kPattern), search.where_text,
                                  q.order == ClipOrder::Oldest ? "ASC" : "DESC", order);
    SqlValues values = search.values;
    values.push_back(SqlValue::integer(static_cast<std::int64_t>(q.limit)));
    values.push_back(SqlValue::integer(static_cast<std::int64_t>(q.offset)));
    auto locked = s_.store().lock();
    auto ids = query_rows(locked.db(), sql, values, [](const Statement& row) { return row.text(0); });
    EXPECT_TRUE(ids) << ids.error().text();
    return ids ? *ids : Ids{};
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
          EXPECT_EQ(through_store(q), through_instr(q))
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
  std::string masked = s_.text("SELECT id FROM clips WHERE rowid = 20");
  std::string rewritten = s_.text("SELECT id FROM clips WHERE rowid = 30");
  {
    auto locked = s_.store().lock();
    Connection& db = locked.db();
    ASSERT_TRUE(refresh_search_row(db, s_.cipher(), masked));
    std::int64_t gone[] = {21, 22};
    ASSERT_TRUE(delete_search_rows(db, gone));
    ASSERT_TRUE(put_search_row(db, 30, rewritten, "now \u00e9 ab zq"));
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
