#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "core/store/assignments/source_filter.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/db/connection.h"
#include "core/store/db/search_table.h"
#include "core/store/db/transaction.h"
#include "core/store/search/clip_query.h"
#include "core/store/search/clip_query_json.h"
#include "core/store/search/search_text.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/assignment_rows.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using Names = std::vector<std::string>;
using testing::OpenStore;

// A small real store; clips are named by their text content.
class QueryTest : public ::testing::Test {
 protected:
  std::string add(const std::string& text, TimeMs at, std::function<void(CapturedClip&)> tweak = {}) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = "Notepad";
    if (tweak) tweak(c);
    auto out = insert_captured_clip(s_.store(), c, at);
    EXPECT_TRUE(out) << out.error().text();
    std::string id = id_text(out->clip.id);
    ids_[text] = id;
    return id;
  }
  void set(const std::string& name, const std::string& assignments, SqlValues values = {}) {
    values.push_back(SqlValue::text(ids_.at(name)));
    s_.exec("UPDATE clips SET " + assignments + " WHERE id = ?", values);
  }
  Names names(const ClipQuery& q) {
    auto clips = select_clips(s_.store(), q);
    EXPECT_TRUE(clips) << clips.error().text();
    Names out;
    if (!clips) return out;
    for (const auto& c : *clips) out.push_back(c.title.value_or(c.content));
    return out;
  }
  static ClipQuery query(std::function<void(ClipQuery&)> set) {
    ClipQuery q;
    set(q);
    return q;
  }
  SqlValue sealed(std::string_view text) { return SqlValue::blob(s_.cipher().encrypt_text(text).value()); }

  // One search page per case: its search text, order and paging.
  struct SearchPage {
    const char* search;
    ClipOrder order;
    std::uint64_t limit, offset;
    Names expected;
  };
  template <std::size_t N>
  void expect_pages(const SearchPage (&cases)[N]) {
    for (const auto& c : cases)
      EXPECT_EQ(names(query([&](ClipQuery& q) {
                  q.search = c.search;
                  q.order = c.order;
                  q.limit = c.limit;
                  q.offset = c.offset;
                })),
                c.expected)
          << c.search << " " << static_cast<int>(c.order) << " " << c.limit << " " << c.offset;
  }

  OpenStore s_;
  std::map<std::string, std::string> ids_;
};

TEST(SearchTerms, SplitsIntoPhrasesAndShortWords) {
  struct Case {
    std::string_view text;
    std::optional<std::string> match;
    std::vector<std::string> shorts;
    bool none = false;
  } cases[] = {
      {"", std::nullopt, {}, true},
      {" \t\u3000 ", std::nullopt, {}, true},
      {"ab", std::nullopt, {"ab"}},
      {"ab cdef", "\"cdef\"", {"ab"}},
      {"abc", "\"abc\"", {}},
      {"a\"b", "\"a\"\"b\"", {}},
      {"one  two\u00a0x", "\"one\" \"two\"", {"x"}},
      {"\u00e9t\u00e9", "\"\u00e9t\u00e9\"", {}},
      // Composed first: four code points become two characters, a short word.
      {"e\u0301e\u0301", std::nullopt, {"\u00e9\u00e9"}},
  };
  for (const auto& c : cases) {
    auto terms = parse_search_text(c.text);
    if (c.none) {
      EXPECT_FALSE(terms) << c.text;
      continue;
    }
    ASSERT_TRUE(terms) << c.text;
    EXPECT_EQ(terms->match, c.match) << c.text;
    EXPECT_EQ(terms->short_words, c.shorts) << c.text;
  }
}

TEST_F(QueryTest, SearchIsCaseSensitiveThroughTrigramsAndInstr) {
  add("The Quick brown fox", 1);
  add("quick thinking", 2);
  add("C++ and Go", 3);
  add("say \"hi\" now", 4);
  add("Caf\u00e9 latte", 5);
  add("secret code", 6, [](CapturedClip& c) { c.masked = true; });
  set("secret code", "title = ?", {sealed("Visible name")});
  {
    auto locked = s_.store().lock();
    ASSERT_TRUE(refresh_search_row(locked.db(), s_.cipher(), ids_["secret code"]));
  }
  struct Case {
    std::string search;
    Names expected;  // newest first
  } cases[] = {
      {"quick", {"quick thinking"}},
      {"Quick", {"The Quick brown fox"}},
      {"ui", {"quick thinking", "The Quick brown fox"}},
      {"Go C++", {"C++ and Go"}},
      {"quick fox", {}},
      {"brown fox", {"The Quick brown fox"}},
      {"\"hi\"", {"say \"hi\" now"}},
      {"Cafe\u0301", {"Caf\u00e9 latte"}},
      {"secret", {}},
      {"Visible", {"Visible name"}},
      {"   ",
       {"Visible name", "Caf\u00e9 latte", "say \"hi\" now", "C++ and Go", "quick thinking", "The Quick brown fox"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(query([&](ClipQuery& q) {
                q.search = c.search;
                q.order = ClipOrder::Newest;
              })),
              c.expected)
        << c.search;
}

TEST_F(QueryTest, EveryFilterSelectsItsClips) {
  add("plain", 100);
  add("pinned", 200);
  set("pinned", "pinned = 1, saved = 1");
  add("saved", 300);
  set("saved", "saved = 1, origin = 1");
  add("from site", 400, [](CapturedClip& c) { c.source_site = "example.com"; });
  add("from word", 500, [](CapturedClip& c) { c.source_app = "Word"; });
  add(R"(["C:\\a.txt"])", 600, [](CapturedClip& c) { c.kind = ClipKind::Files; });
  add("unruled", 700, [](CapturedClip& c) { c.without_own_rules = true; });
  s_.exec("INSERT INTO collections (id, name, position) VALUES ('0000000000004000800000000000c001', x'00', 0)");
  s_.exec("INSERT INTO clip_collections VALUES (?, '0000000000004000800000000000c001')",
          {SqlValue::text(ids_["saved"])});
  const std::string files = R"(["C:\\a.txt"])";
  struct Case {
    const char* name;
    std::function<void(ClipQuery&)> set;
    Names expected;  // newest first
  } cases[] = {
      {"kind", [](ClipQuery& q) { q.kind = ClipKind::Files; }, {files}},
      {"not kind", [](ClipQuery& q) { q.not_kind = ClipKind::Text; }, {files}},
      {"pinned", [](ClipQuery& q) { q.pinned = true; }, {"pinned"}},
      {"unpinned",
       [](ClipQuery& q) { q.pinned = false; },
       {"unruled", files, "from word", "from site", "saved", "plain"}},
      {"source app without site",
       [](ClipQuery& q) { q.source_app = "Notepad"; },
       {"unruled", files, "saved", "pinned", "plain"}},
      {"source app empty is absent",
       [](ClipQuery& q) { q.source_app = ""; },
       {"unruled", files, "from word", "from site", "saved", "pinned", "plain"}},
      {"source site", [](ClipQuery& q) { q.source_site = "example.com"; }, {"from site"}},
      {"source site is exact", [](ClipQuery& q) { q.source_site = "Example.com"; }, {}},
      {"since", [](ClipQuery& q) { q.since = 500; }, {"unruled", files, "from word"}},
      {"without own rules", [](ClipQuery& q) { q.without_own_rules = true; }, {"unruled"}},
      {"saved", [](ClipQuery& q) { q.saved = true; }, {"saved", "pinned"}},
      {"collection", [](ClipQuery& q) { q.collection = Id::parse("0000000000004000800000000000c001"); }, {"saved"}},
      {"origin", [](ClipQuery& q) { q.origin = ClipOrigin::Written; }, {"saved"}},
      {"two filters",
       [](ClipQuery& q) {
         q.saved = true;
         q.pinned = false;
       },
       {"saved"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(query([&](ClipQuery& q) {
                c.set(q);
                q.order = ClipOrder::Newest;
              })),
              c.expected)
        << c.name;
}

TEST_F(QueryTest, OrdersAndPaging) {
  add("a", 100);
  add("b", 300);
  add("c", 200);
  add("d", 300);  // same time as b, inserted later
  set("c", "pinned = 1");
  set("a", "last_pasted_at = 50");
  set("d", "last_pasted_at = 70");
  struct Case {
    ClipOrder order;
    std::uint64_t limit, offset;
    Names expected;
  } cases[] = {
      {ClipOrder::PinnedFirst, 200, 0, {"c", "b", "d", "a"}},
      {ClipOrder::Newest, 200, 0, {"b", "d", "c", "a"}},
      {ClipOrder::Oldest, 200, 0, {"a", "c", "d", "b"}},
      {ClipOrder::LastPasted, 200, 0, {"d", "a", "b", "c"}},
      {ClipOrder::Title, 200, 0, {"a", "b", "c", "d"}},
      {ClipOrder::Newest, 2, 1, {"d", "c"}},
      {ClipOrder::Title, 2, 1, {"b", "c"}},
      {ClipOrder::Title, 5, 4, {}},
      {ClipOrder::Title, 5, 40, {}},
      {ClipOrder::Newest, 0, 0, {}},
      {ClipOrder::Newest, std::numeric_limits<std::uint64_t>::max(), 3, {"a"}},
      {ClipOrder::Newest, 1, std::numeric_limits<std::uint64_t>::max(), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(query([&](ClipQuery& q) {
                q.order = c.order;
                q.limit = c.limit;
                q.offset = c.offset;
              })),
              c.expected)
        << static_cast<int>(c.order) << " " << c.limit << " " << c.offset;
}

// Clips of one time (a batch stored in one millisecond, an import) page by offset in every order
// without a repeat or a gap, with and without a search: the row id orders them last.
TEST_F(QueryTest, PagingThroughAThousandClipsOfOneTimeSeesEachOnce) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = fmt::format("clip {:04}", i);
    add(text, 500);
    if (i % 7 == 0) set(text, "pinned = 1");
  }
  for (ClipOrder order : {ClipOrder::PinnedFirst, ClipOrder::Newest, ClipOrder::Oldest, ClipOrder::LastPasted}) {
    for (std::optional<std::string> search : {std::optional<std::string>{}, std::optional<std::string>{"clip"}}) {
      Names seen;
      for (std::uint64_t offset = 0; offset < 1000; offset += 37) {
        Names page = names(query([&](ClipQuery& q) {
          q.order = order;
          q.search = search;
          q.limit = 37;
          q.offset = offset;
        }));
        seen.insert(seen.end(), page.begin(), page.end());
      }
      EXPECT_EQ(seen.size(), 1000u) << static_cast<int>(order);
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end())
          << "a clip seen twice in order " << static_cast<int>(order) << (search ? " with a search" : "");
    }
  }
}

TEST_F(QueryTest, SearchPagesInEveryOrder) {
  add("note one", 100);
  add("other one", 150);
  add("note two", 200);
  add("note three", 300);
  add("other two", 350);
  add("note four", 400);
  set("note two", "pinned = 1");
  set("note three", "last_pasted_at = 10");
  const SearchPage cases[] = {
      {"note", ClipOrder::PinnedFirst, 200, 0, {"note two", "note four", "note three", "note one"}},
      {"note", ClipOrder::Newest, 200, 0, {"note four", "note three", "note two", "note one"}},
      {"note", ClipOrder::Oldest, 200, 0, {"note one", "note two", "note three", "note four"}},
      {"note", ClipOrder::LastPasted, 200, 0, {"note three", "note four", "note two", "note one"}},
      {"note", ClipOrder::Title, 200, 0, {"note four", "note one", "note three", "note two"}},
      {"no", ClipOrder::PinnedFirst, 2, 1, {"note four", "note three"}},
      {"one", ClipOrder::Oldest, 1, 1, {"other one"}},
      {"two w", ClipOrder::Newest, 200, 0, {"other two", "note two"}},
      {"note", ClipOrder::Oldest, 2, 2, {"note three", "note four"}},
      {"note", ClipOrder::Title, 1, 3, {"note two"}},
      {"note", ClipOrder::Newest, 0, 0, {}},
      {"note", ClipOrder::Newest, 5, 4, {}},
  };
  expect_pages(cases);
}

TEST_F(QueryTest, SearchWithMoreMatchesThanListedPagesInOrder) {
  const int many = static_cast<int>(kListedMatches) + 5;
  {
    auto locked = s_.store().lock();
    Connection& db = locked.db();
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    for (int i = 0; i < many; ++i) {
      s_.insert_raw(db, {.content = fmt::format("match {}", i), .created_at = 10 * i});
      s_.insert_raw(db, {.content = fmt::format("other {}", i), .created_at = 10 * i + 5});
    }
    ASSERT_TRUE(tx->commit());
    ASSERT_TRUE(rebuild_search_table(db, s_.cipher()));
  }
  s_.exec("UPDATE clips SET pinned = 1 WHERE created_at = 0");
  const SearchPage cases[] = {
      {"match", ClipOrder::PinnedFirst, 3, 0, {"match 0", "match 1004", "match 1003"}},
      {"match", ClipOrder::Newest, 2, 1, {"match 1003", "match 1002"}},
      {"match", ClipOrder::Oldest, 2, 0, {"match 0", "match 1"}},
      {"match", ClipOrder::Title, 2, 0, {"match 0", "match 1"}},
      // Many matches of a short word: each clip tested in page order.
      {"ma", ClipOrder::PinnedFirst, 2, 0, {"match 0", "match 1004"}},
      {"ma", ClipOrder::Newest, 2, 1, {"match 1003", "match 1002"}},
      {"ma", ClipOrder::Oldest, 2, 0, {"match 0", "match 1"}},
      {"ma 1", ClipOrder::Newest, 2, 0, {"match 1004", "match 1003"}},
      // Few matches: looked up one by one.
      {"tch 100",
       ClipOrder::Newest,
       10,
       0,
       {"match 1004", "match 1003", "match 1002", "match 1001", "match 1000", "match 100"}},
  };
  expect_pages(cases);
  EXPECT_EQ(names(query([](ClipQuery& q) {
              q.search = "match";
              q.limit = 100000;
            })).size(),
            static_cast<std::size_t>(many));
}

// A search row whose text is not the clip's own (another clip's, or the clip's before a change)
// makes it a candidate, but the clip is found only by what it holds.
TEST_F(QueryTest, SearchRowOfAnotherTextFindsNothing) {
  add("other words", 1);
  std::int64_t rowid = s_.integer("SELECT rowid FROM clips WHERE id = ?", {SqlValue::text(ids_["other words"])});
  {
    auto locked = s_.store().lock();
    ASSERT_TRUE(put_search_row(locked.db(), rowid, ids_["other words"], "needle here"));
  }
  for (const char* search : {"needle", "ne"})
    EXPECT_EQ(names(query([&](ClipQuery& q) { q.search = search; })), Names{}) << search;
}

TEST_F(QueryTest, OldestOrderOfASearchComesFromTheOrderBy) {
  add("match one", 300);
  add("match two", 100);
  add("match three", 200);
  EXPECT_EQ(names(query([](ClipQuery& q) {
              q.search = "match";
              q.order = ClipOrder::Oldest;
            })),
            (Names{"match two", "match three", "match one"}));
}

TEST_F(QueryTest, TitleOrderSortsByTitleOrDerivedText) {
  add("  zebra  ", 1);
  add("Apple", 2);
  add("hidden", 3, [](CapturedClip& c) { c.masked = true; });
  add(R"(["C:\\docs\\Mango.txt","/tmp/banana.md"])", 4, [](CapturedClip& c) { c.kind = ClipKind::Files; });
  add(R"({"width":10,"height":20,"format":"png"})", 5, [](CapturedClip& c) { c.kind = ClipKind::Image; });
  add("titled", 6);
  set("titled", "title = ?", {sealed(" Banana split")});
  auto clips = select_clips(s_.store(), query([](ClipQuery& q) { q.order = ClipOrder::Title; })).value();
  std::vector<std::string> order;
  for (const auto& c : clips) order.push_back(c.title.value_or(c.content));
  // "10 × 20 · png" < "apple" < "banana split" < "mango.txt, banana.md" < "zebra"; the masked
  // clip without a title last.
  EXPECT_EQ(order, (Names{R"({"width":10,"height":20,"format":"png"})", "Apple", " Banana split",
                          R"(["C:\\docs\\Mango.txt","/tmp/banana.md"])", "  zebra  ", "hidden"}));
}

class PlaceTest : public QueryTest {
 protected:
  void SetUp() override {
    auto saved_from = [](const char* site) { return [site](CapturedClip& c) { c.source_site = site; }; };
    add("offered by source", 100, saved_from("mail.example.com"));
    add("source but parent assigned", 110, saved_from("mail.example.com"));
    add("source but field assigned", 120, saved_from("mail.example.com"));
    add("source but unsaved", 130, saved_from("mail.example.com"));
    add("source but written", 140, saved_from("mail.example.com"));
    add("assigned to site", 150);
    add("email field", 160);
    add("address field", 170);
    add("unlabelled field", 180);
    add("elsewhere", 190, saved_from("other.org"));
    for (const char* n : {"offered by source", "source but parent assigned", "source but field assigned",
                          "source but written", "elsewhere"})
      set(n, "saved = 1");
    set("source but written", "origin = 1");
    auto field = [](const char* label, const char* id, int y) {
      std::string l = label ? std::string("\"") + label + "\"" : "null";
      return std::string(R"({"kind":"field","app":"Chrome","process":"chrome","domain":"mail.example.com","label":)") +
             l + R"(,"fingerprint":{"control":"edit","automationId":")" + id + R"(","position":{"x":5,"y":)" +
             std::to_string(y) + "}}}";
    };
    testing::insert_assignment(s_, ids_["source but parent assigned"], R"({"kind":"site","domain":"example.com"})", 0);
    testing::insert_assignment(s_, ids_["source but field assigned"], field("Email", "e", 10), 0);
    testing::insert_assignment(s_, ids_["assigned to site"], R"({"kind":"site","domain":"mail.example.com"})", 0);
    testing::insert_assignment(s_, ids_["email field"], field("Email", "e", 10), 0);
    testing::insert_assignment(s_, ids_["address field"], field("address", "a", 900), 0);
    testing::insert_assignment(s_, ids_["unlabelled field"], field(nullptr, "u", 1), 0);
    testing::insert_assignment(s_, ids_["elsewhere"], R"({"kind":"site","domain":"other.org"})", 0);
  }
};

TEST_F(PlaceTest, PlaceOffersSourceClipsFirstThenTheTargetThenItsFieldsInGroupOrder) {
  // Groups: "address" before "email" (labels ascending), the unlabelled field last.
  for (ClipOrder order : {ClipOrder::PinnedFirst, ClipOrder::Newest}) {
    auto got = names(query([&](ClipQuery& q) {
      q.place = "site:mail.example.com";
      q.order = order;
    }));
    // Within the email group the newer clip comes first in pinnedFirst/newest order.
    EXPECT_EQ(got, (Names{"offered by source", "assigned to site", "address field", "email field",
                          "source but field assigned", "unlabelled field"}))
        << static_cast<int>(order);
  }
  auto oldest = names(query([](ClipQuery& q) {
    q.place = "site:mail.example.com";
    q.order = ClipOrder::Oldest;
  }));
  EXPECT_EQ(oldest, (Names{"offered by source", "assigned to site", "address field", "source but field assigned",
                           "email field", "unlabelled field"}));
}

TEST_F(PlaceTest, AssignedToLeavesTheSourceFilterOut) {
  auto got = names(query([](ClipQuery& q) {
    q.assigned_to = "site:mail.example.com";
    q.order = ClipOrder::Newest;
  }));
  EXPECT_EQ(got, (Names{"assigned to site", "address field", "email field", "source but field assigned",
                        "unlabelled field"}));
  auto both = names(query([](ClipQuery& q) {
    q.assigned_to = "site:mail.example.com";
    q.place = "site:mail.example.com";
    q.order = ClipOrder::Newest;
  }));
  EXPECT_EQ(both, got);
  EXPECT_EQ(names(query([](ClipQuery& q) { q.assigned_to = "app:nobody"; })), Names{});
}

TEST_F(PlaceTest, TitleOrderKeepsPlacePriorities) {
  auto got = names(query([](ClipQuery& q) {
    q.place = "site:mail.example.com";
    q.order = ClipOrder::Title;
  }));
  EXPECT_EQ(got, (Names{"offered by source", "assigned to site", "address field", "email field",
                        "source but field assigned", "unlabelled field"}));
}

TEST_F(PlaceTest, SearchWithinAPlaceKeepsItsPriorities) {
  struct Case {
    const char* search;
    ClipOrder order;
    Names expected;
  } cases[] = {
      {"field",
       ClipOrder::PinnedFirst,
       {"address field", "email field", "source but field assigned", "unlabelled field"}},
      {"field", ClipOrder::Oldest, {"address field", "source but field assigned", "email field", "unlabelled field"}},
      {"field", ClipOrder::Title, {"address field", "email field", "source but field assigned", "unlabelled field"}},
      {"so", ClipOrder::Newest, {"offered by source", "source but field assigned"}},
      {"site", ClipOrder::Newest, {"assigned to site"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(query([&](ClipQuery& q) {
                q.place = "site:mail.example.com";
                q.search = c.search;
                q.order = c.order;
              })),
              c.expected)
        << c.search << " " << static_cast<int>(c.order);
}

TEST_F(PlaceTest, SourceFilterFormsAndExclusions) {
  auto locked = s_.store().lock();
  Connection& db = locked.db();
  for (const char* key : {"other:x", "app:", "site:", "field:chrome:abc", "app:Nobody"}) {
    auto filter = source_clip_filter(s_.cipher(), db, key);
    ASSERT_TRUE(filter) << key;
    EXPECT_FALSE(*filter) << key;
  }
  auto filter = source_clip_filter(s_.cipher(), db, "site:mail.example.com").value();
  ASSERT_TRUE(filter);
  // Site value, three related keys (mail.example.com, example.com, com), the four clips assigned
  // to fields on that site.
  EXPECT_EQ(filter->values.size(), 1u + 3u + 4u);
  EXPECT_NE(filter->where_text.find(" AND c.id NOT IN (?, ?, ?, ?)"), std::string::npos);
  auto app = source_clip_filter(s_.cipher(), db, "app:notepad").value();
  EXPECT_FALSE(app) << "only saved clips count, and the saved ones here have sites";
}

TEST_F(QueryTest, AppSourceFilterMatchesTheFoldedProgramName) {
  add("saved from notepad", 1);
  set("saved from notepad", "saved = 1");
  add("saved from word", 2, [](CapturedClip& c) { c.source_app = "Word"; });
  set("saved from word", "saved = 1");
  EXPECT_EQ(names(query([](ClipQuery& q) { q.place = "app:notepad"; })), Names{"saved from notepad"});
}

TEST_F(QueryTest, UnreadableRowsAreSkippedNotFatal) {
  add("good", 2);
  ContentCipher other(MasterKey::random());
  std::string bad = id_text(Id::random_v4());
  s_.insert_raw({.id = bad, .content = "bad", .created_at = 1, .seal_with = &other});
  std::string unknown = id_text(Id::random_v4());
  s_.insert_raw({.id = unknown, .type = 3, .content = "from a newer program", .created_at = 3});
  testing::LogCapture log;
  EXPECT_EQ(names(ClipQuery{}), Names{"good"});
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "clip " + bad + ": cannot decrypt content (crypto: authentication failed); skipped"));
  EXPECT_TRUE(log.has(spdlog::level::warn, "clip " + unknown + ": unknown type 3 skipped"));
}

TEST(ClipQueryJson, ReadsThePageForm) {
  auto read = [](std::string_view text) { return read_clip_query(json::parse(text).value()); };
  auto q = read(R"({"search":"abc","kind":"image","since":"2024-01-01T00:00:00+01:00","saved":true,
                   "order":"title","pinned":null,"origin":"windowsHistory","offset":5,"sourceApp":"Word",
                   "collection":"0000000000004000800000000000C001","assignedTo":"app:word","extra":[1]})")
               .value();
  EXPECT_EQ(q.search, "abc");
  EXPECT_EQ(q.kind, ClipKind::Image);
  EXPECT_EQ(q.since, 1704067200000 - 3600000);
  EXPECT_EQ(q.saved, true);
  EXPECT_EQ(q.order, ClipOrder::Title);
  EXPECT_EQ(q.pinned, std::nullopt);
  EXPECT_EQ(q.origin, ClipOrigin::WindowsHistory);
  EXPECT_EQ(q.limit, 200u);
  EXPECT_EQ(q.offset, 5u);
  EXPECT_EQ(q.collection, Id::parse("0000000000004000800000000000c001"));
  EXPECT_EQ(q.assigned_to, "app:word");
  EXPECT_EQ(read("{}").value().order, ClipOrder::PinnedFirst);
  auto other = read(R"({"place":"site:a.b","sourceSite":"a.b","withoutOwnRules":false,"limit":7,
                        "notKind":"text","search":null,"order":"lastPasted"})")
                   .value();
  EXPECT_EQ(other.place, "site:a.b");
  EXPECT_EQ(other.source_site, "a.b");
  EXPECT_EQ(other.without_own_rules, false);
  EXPECT_EQ(other.limit, 7u);
  EXPECT_EQ(other.not_kind, std::nullopt) << "set only inside the program";
  EXPECT_EQ(other.search, std::nullopt);
  EXPECT_EQ(other.order, ClipOrder::LastPasted);

  struct Bad {
    const char* text;
    const char* fragment;
  } bad[] = {
      {R"({"limit":1,"limit":2})", "duplicate field `limit`"},
      {R"({"limit":null})", "invalid type: null"},
      {R"({"limit":-1})", "u64"},
      {R"({"saved":"yes"})", "invalid type"},
      {R"({"kind":"picture"})", "unknown variant `picture`"},
      {R"({"collection":"00000000-0000-4000-8000-00000000c001"})", "a UUID string in the simple format"},
      {R"({"collection":5})", "a UUID string in the simple format"},
      {R"({"since":"yesterday"})", "input contains invalid characters"},
      {R"({"order":null})", "invalid type: null"},
  };
  for (const auto& b : bad) {
    auto r = read(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_NE(r.error().text().find(b.fragment), std::string::npos) << b.text << ": " << r.error().text();
  }
}

}  // namespace
}  // namespace qm
