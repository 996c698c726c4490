#include <map>

#include <gtest/gtest.h>

#include "core/store/clips/source_statistics.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/source_clips.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::SourceClip;
using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

class SourceStatisticsTest : public ::testing::Test {
 protected:
  SourceStatisticsTest() {
    collection_ = create_collection(s_.store(), "Work").value()->id;
    // Linked directly: putting a clip into a collection through the store would save it.
    auto collect = [&](const std::string& clip) {
      s_.exec("INSERT INTO clip_collections (clip_id, collection_id) VALUES (?, ?)",
              {SqlValue::text(clip), SqlValue::text(id_text(collection_))});
    };
    collect(add({.content = "a", .app = "Notepad", .at = 1}));
    add({.content = "b", .app = "Notepad", .at = 2, .saved = false});
    collect(add({.content = "c", .app = "excel", .at = 3, .saved = false}));
    add({.content = "d", .app = "Word", .at = 4, .origin = 1});
    collect(add({.content = "e", .app = "Word", .at = 5, .saved = false, .origin = 3}));
    collect(add({.content = "f", .app = "Chrome", .site = "alpha.example", .at = 6}));
    add({.content = "g", .site = "alpha.example", .at = 7, .saved = false, .origin = 3});
    add({.content = "h", .site = "Zeta.example", .at = 8, .saved = false});
    add({.content = "i", .app = "", .at = 9, .saved = false});
    add({.content = "j", .at = 10, .saved = false});
    std::string bad = add({.content = "k", .site = "bad.example", .at = 11});
    ContentCipher other(MasterKey::random());
    s_.exec("UPDATE clips SET source_site = ? WHERE id = ?",
            {SqlValue::blob(other.encrypt_text("bad.example").value()), SqlValue::text(bad)});
  }
  std::string add(SourceClip clip) { return ids_[clip.content] = testing::add_source_clip(s_, clip); }

  testing::OpenStore s_;
  Id collection_;
  std::map<std::string, std::string> ids_;
};

TEST_F(SourceStatisticsTest, CountsFollowTheFilter) {
  struct Case {
    const char* name;
    SourceStatisticsFilter filter;
    ClipSourceStatistics expected;
  } cases[] = {
      // Apps ignore case in their order; sites sort by bytes, capitals first.
      {"all", {}, {{{"excel", 1}, {"Notepad", 2}}, {{"Zeta.example", 1}, {"alpha.example", 2}}, 1, 2}},
      {"saved", {true, std::nullopt}, {{{"Notepad", 1}}, {{"alpha.example", 1}}, 1, 0}},
      {"collection", {false, collection_}, {{{"excel", 1}, {"Notepad", 1}}, {{"alpha.example", 1}}, 0, 1}},
      {"saved in collection", {true, collection_}, {{{"Notepad", 1}}, {{"alpha.example", 1}}, 0, 0}},
      {"unknown collection", {false, Id::random_v4()}, {{}, {}, 0, 0}},
  };
  for (const auto& c : cases) {
    auto stats = clip_source_statistics(s_.store(), c.filter);
    ASSERT_TRUE(stats) << c.name << ": " << stats.error().text();
    EXPECT_EQ(stats->apps, c.expected.apps) << c.name;
    EXPECT_EQ(stats->sites, c.expected.sites) << c.name;
    EXPECT_EQ(stats->written, c.expected.written) << c.name;
    EXPECT_EQ(stats->windows_history, c.expected.windows_history) << c.name;
  }
}

TEST_F(SourceStatisticsTest, AnUndecryptableSiteIsLeftOutWithAWarning) {
  testing::LogCapture log;
  auto stats = clip_source_statistics(s_.store(), {}).value();
  EXPECT_EQ(stats.sites.size(), 2u);
  EXPECT_TRUE(
      log.has(spdlog::level::warn, "clip group: cannot decrypt its website (crypto: authentication failed); left out"));
}

TEST_F(SourceStatisticsTest, EqualSitesSortByCount) {
  // Two site keys that decrypt to one text: a site stored under another key by an older program.
  std::string twin = add({.content = "twin", .site = "other.example", .at = 12});
  s_.exec("UPDATE clips SET source_site = ? WHERE id = ?",
          {SqlValue::blob(s_.cipher().encrypt_text("alpha.example").value()), SqlValue::text(twin)});
  auto stats = clip_source_statistics(s_.store(), {}).value();
  EXPECT_EQ(stats.sites, (Counts{{"Zeta.example", 1}, {"alpha.example", 1}, {"alpha.example", 2}}));
}

TEST_F(SourceStatisticsTest, StatementsThatDoNotFitTheValuesFailAsDatabaseErrors) {
  SqlValues one{SqlValue::text("x")};
  auto mismatch = clip_statistics_detail(s_.store(), kSourceAppCounts, kSourceSiteCounts, kOriginCount, one);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind, StoreError::Kind::Database);
  auto broken = clip_statistics_detail(s_.store(), "SELECT nothing FROM nowhere", kSourceSiteCounts, kOriginCount, {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, StoreError::Kind::Database);
  // The lock was released on the failing paths.
  EXPECT_TRUE(clip_source_statistics(s_.store(), {}));
}

TEST_F(SourceStatisticsTest, CountersCountSavedOrPinnedAndOrigins) {
  s_.exec("UPDATE clips SET pinned = 1 WHERE id = ?", {SqlValue::text(ids_.at("e"))});
  EXPECT_EQ(count_saved(s_.store()).value(), 5u);  // a, d, f, k saved; e pinned only
  struct Case {
    std::uint8_t origin;
    std::uint64_t count;
  } cases[] = {{0, 8}, {1, 1}, {2, 0}, {3, 2}, {9, 0}};
  for (const auto& c : cases) EXPECT_EQ(count_by_origin(s_.store(), c.origin).value(), c.count) << int(c.origin);
}

TEST(InsertBeforeGroupBy, PutsTheConditionInFrontOfEveryGroupBy) {
  struct Case {
    std::string_view sql;
    std::string expected;
  } cases[] = {
      {"SELECT 1 FROM t WHERE a", "SELECT 1 FROM t WHERE a"},
      {"SELECT x FROM t WHERE a GROUP BY x", "SELECT x FROM t WHERE a AND c GROUP BY x"},
      {"SELECT * FROM (SELECT x FROM t WHERE a GROUP BY x) g JOIN (SELECT y FROM u WHERE b GROUP BY y) h",
       "SELECT * FROM (SELECT x FROM t WHERE a AND c GROUP BY x) g JOIN (SELECT y FROM u WHERE b AND c GROUP BY y) h"},
  };
  for (const auto& c : cases) EXPECT_EQ(insert_before_group_by(c.sql, " AND c"), c.expected) << c.sql;
}

}  // namespace
}  // namespace qm
