#include <gtest/gtest.h>

#include "core/store/db/connection.h"
#include "core/store/db/image_info.h"
#include "core/store/db/search_table.h"
#include "core/store/db/short_word_index.h"
#include "core/store/db/transaction.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using spdlog::level::level_enum;
using testing::exec;
using testing::query_int;
using testing::RawClip;
using testing::StoreFixture;

TEST(SearchText, FollowsKindVisibilityAndTitle) {
  const std::string picture = R"({"width":640,"height":480,"format":"png","hash":null})";
  struct Case {
    const char* name;
    ClipKind kind;
    bool hidden;
    std::string content;
    std::optional<std::string> title;
    std::optional<std::string> expected;
  } cases[] = {
      {"text", ClipKind::Text, false, "hello world", std::nullopt, "hello world"},
      {"text with title", ClipKind::Text, false, "body", "Title", "Title\nbody"},
      {"empty text still indexed", ClipKind::Text, false, "", std::nullopt, ""},
      {"masked text by title only", ClipKind::Text, true, "secret", "Visible", "Visible"},
      {"masked text without title", ClipKind::Text, true, "secret", std::nullopt, std::nullopt},
      {"picture without title", ClipKind::Image, false, picture, std::nullopt, std::nullopt},
      {"picture by title only", ClipKind::Image, false, picture, "Screenshot", "Screenshot"},
      {"files joined by line feeds", ClipKind::Files, false, R"(["C:\\a.txt","/home/b.md"])", std::nullopt,
       "C:\\a.txt\n/home/b.md"},
      {"unreadable file list", ClipKind::Files, false, "not json", "T", "T\n"},
      {"decomposed letters composed", ClipKind::Text, false, "Cafe\u0301", "e\u0301t\u00e9",
       "\u00e9t\u00e9\nCaf\u00e9"},
      {"latin letters kept", ClipKind::Text, false, "Gr\u00f6\u00dfe \u0151 \u02ff", std::nullopt,
       "Gr\u00f6\u00dfe \u0151 \u02ff"},
      {"first combining mark composed", ClipKind::Text, false, "\u00fce\u0300", std::nullopt, "\u00fc\u00e8"},
      {"singleton after latin letters", ClipKind::Text, false, "\u00e9 \u212b", std::nullopt, "\u00e9 \u00c5"},
      {"two-byte mark replaced", ClipKind::Text, false, "\u00e9\u0344", std::nullopt, "\u00e9\u0308\u0301"},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_text_of(c.kind, c.hidden, c.content, c.title), c.expected) << c.name;
}

TEST(SearchText, PictureLabelUsesTimesAndMiddleDot) {
  EXPECT_EQ(clip_text_for_search(ClipKind::Image, R"({"format":"jpeg","width":1,"height":2})"),
            "1 \u00d7 2 \u00b7 jpeg");
  EXPECT_EQ(clip_text_for_search(ClipKind::Image, "{}"), "");
  EXPECT_EQ(clip_text_for_search(ClipKind::Files, R"(["a", 1])"), "");
}

TEST(ImageInfoText, IsOneStrictObject) {
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {R"({"width":640,"height":480,"format":"png","hash":"ab"})", true},
      {R"(  {"width":1,"height":1,"format":"bmp"}  )", true},
      {R"({"width":1,"height":1,"format":"bmp","hash":null,"extra":[1,2]})", true},
      {R"({"width":4294967295,"height":0,"format":""})", true},
      {R"({"width":4294967296,"height":1,"format":"png"})", false},
      {R"({"width":-1,"height":1,"format":"png"})", false},
      {R"({"width":1.5,"height":1,"format":"png"})", false},
      {R"({"width":"1","height":1,"format":"png"})", false},
      {R"({"width":1,"width":2,"height":1,"format":"png"})", false},
      {R"({"width":1,"format":"png"})", false},
      {R"({"width":1,"height":1,"format":"png","hash":5})", false},
      {R"({"width":1,"height":1,"format":"png"} x)", false},
      {R"([1,1,"png"])", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_image_info(c.text).has_value(), c.readable) << c.text;
  auto info = parse_image_info(R"({"hash":"h","format":"gif","height":7,"width":9})").value();
  EXPECT_EQ(info.width, 9u);
  EXPECT_EQ(info.height, 7u);
  EXPECT_EQ(info.format, "gif");
  EXPECT_EQ(info.hash, "h");
}

class SearchTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.open()); }
  StoreFixture f_;
};

TEST_F(SearchTableTest, RebuildSkipsUnreadableRowsWithTheirWarnings) {
  ContentCipher other(MasterKey::random());
  std::string good = id_text(Id::random_v4());
  std::string titled = id_text(Id::random_v4());
  std::string foreign = id_text(Id::random_v4());
  std::string odd_type = id_text(Id::random_v4());
  std::string masked = id_text(Id::random_v4());
  f_.insert_raw({.id = good, .content = "alpha beta"});
  f_.insert_raw({.id = "not-an-id", .content = "lost"});
  // The rebuild selects other kinds only by their title.
  f_.insert_raw({.id = odd_type, .type = 3, .content = "three", .title = "t"});
  f_.insert_raw({.id = foreign, .content = "foreign", .seal_with = &other});
  f_.insert_raw({.id = masked, .content = "hidden", .visibility = 1});
  f_.insert_raw({.id = id_text(Id::random_v4()), .type = 1, .content = "{}"});
  f_.insert_raw({.id = titled, .content = "gamma"});
  {
    // A title sealed under another key: the title is dropped, the content still indexed.
    auto locked = f_.store().lock();
    auto stmt = locked.db().prepare("UPDATE clips SET title = ? WHERE id = ?").value();
    ASSERT_TRUE(stmt.bind({SqlValue::blob(other.encrypt_text("lost title").value()), SqlValue::text(titled)}));
    ASSERT_TRUE(stmt.run());
  }
  testing::LogCapture log;
  f_.close();
  ASSERT_TRUE(f_.open());
  EXPECT_TRUE(log.has(level_enum::warn, "clip row with invalid id not-an-id skipped"));
  EXPECT_TRUE(log.has(level_enum::warn, "clip " + odd_type + ": unknown type 3 skipped"));
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + foreign + ": cannot decrypt content (crypto: authentication failed); skipped"));
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + titled + ": cannot decrypt its title (crypto: authentication failed); left out"));
  EXPECT_TRUE(log.has(level_enum::info, "search index rebuilt with 2 entries"));
  EXPECT_TRUE(f_.store().store_flag());
  auto rows = f_.search_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::make_pair(good, std::string("alpha beta")));
  EXPECT_EQ(rows[1], std::make_pair(titled, std::string("gamma")));
}

TEST_F(SearchTableTest, IdsAreStoredInTheirOneFormWhateverTheRowHolds) {
  Id id = Id::random_v4();
  std::string upper = id_text(id);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  f_.insert_raw({.id = upper, .content = "shouting id"});
  f_.close();
  ASSERT_TRUE(f_.open());
  auto rows = f_.search_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, id_text(id));
}

TEST_F(SearchTableTest, TrigramMatchIsCaseSensitive) {
  f_.insert_raw({.content = "Hello Quillmere"});
  f_.close();
  ASSERT_TRUE(f_.open());
  auto locked = f_.store().lock();
  auto count = [&](const std::string& match) {
    auto stmt = locked.db().prepare("SELECT count(*) FROM temp.clips_fts WHERE clips_fts MATCH ?").value();
    EXPECT_TRUE(stmt.bind({SqlValue::text(match)}));
    EXPECT_TRUE(stmt.step().value());
    return stmt.integer(0).value();
  };
  EXPECT_EQ(count("\"llm\""), 1);
  EXPECT_EQ(count("\"LLM\""), 0);
  EXPECT_EQ(count("\"Qui\" AND \"uil\" AND \"ill\""), 1);
  EXPECT_EQ(count("\"qui\""), 0);
}

// The rowids the trigram table gives for a MATCH query.
std::vector<std::int64_t> candidates(Connection& db, const std::string& match) {
  auto stmt = db.prepare("SELECT rowid FROM temp.clips_fts WHERE clips_fts MATCH ? ORDER BY rowid").value();
  EXPECT_TRUE(stmt.bind({SqlValue::text(match)}));
  std::vector<std::int64_t> out;
  while (stmt.step().value()) out.push_back(stmt.integer(0).value());
  return out;
}

TEST_F(SearchTableTest, PutMakesARowACandidateOfItsTextInAnyOrder) {
  auto locked = f_.store().lock();
  Connection& db = locked.db();
  ASSERT_TRUE(put_search_row(db, 5, "a", "first"));
  ASSERT_TRUE(put_search_row(db, 5, "a", "second"));
  ASSERT_TRUE(put_search_row(db, 2, "b", "other"));
  ASSERT_TRUE(put_search_row(db, 9, "c", "third"));
  EXPECT_EQ(candidates(db, "\"sec\" AND \"ond\""), std::vector<std::int64_t>{5});
  EXPECT_EQ(candidates(db, "\"thi\""), std::vector<std::int64_t>{9});
  EXPECT_EQ(candidates(db, "\"the\""), std::vector<std::int64_t>{2});
  std::int64_t rowids[] = {9, 2, 77};
  EXPECT_TRUE(delete_search_rows(db, rowids));
  EXPECT_TRUE(delete_search_rows(db, {}));
  // The short-word index takes every row in too.
  auto rows = db.short_words().rows_with(std::vector<std::string>{"d"});
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::int64_t>{5, 9}));
}

TEST_F(SearchTableTest, RefreshFollowsTheStoredRow) {
  Id clip = Id::random_v4();
  std::string id = id_text(clip);
  f_.insert_raw({.id = id, .content = "body"});
  auto refresh = [&] {
    auto locked = f_.store().lock();
    ASSERT_TRUE(refresh_search_row(locked.db(), f_.cipher(), id));
  };
  auto run = [&](const std::string& sql, SqlValues values = {}) {
    auto locked = f_.store().lock();
    auto stmt = locked.db().prepare(sql).value();
    ASSERT_TRUE(stmt.bind(values));
    ASSERT_TRUE(stmt.run());
  };
  refresh();
  EXPECT_EQ(f_.search_text(clip), "body");

  run("UPDATE clips SET title = ? WHERE id = ?", {SqlValue::blob(f_.cipher().encrypt_text("Named").value()), SqlValue::text(id)});
  refresh();
  EXPECT_EQ(f_.search_text(clip), "Named\nbody");

  run("UPDATE clips SET visibility = 1, title = NULL");
  refresh();
  EXPECT_EQ(f_.search_text(clip), "<none>");

  run("DELETE FROM clips");
  refresh();
  auto locked = f_.store().lock();
  EXPECT_TRUE(refresh_search_row(locked.db(), f_.cipher(), "no-such-id"));
}

TEST_F(SearchTableTest, RolledBackChangeTakesItsSearchRowChangeWithIt) {
  std::string id = id_text(Id::random_v4());
  std::int64_t rowid = f_.insert_raw({.id = id, .content = "keep me"});
  f_.close();
  ASSERT_TRUE(f_.open());
  auto locked = f_.store().lock();
  Connection& db = locked.db();
  {
    auto tx = Transaction::begin(db).value();
    exec(db, "UPDATE clips SET visibility = 1");
    ASSERT_TRUE(refresh_search_row(db, f_.cipher(), id));
    std::int64_t gone[] = {rowid};
    ASSERT_TRUE(delete_search_rows(db, gone));
    ASSERT_TRUE(put_search_row(db, rowid + 1, "x", "phantom"));
  }  // no commit
  EXPECT_EQ(query_int(db, "SELECT visibility FROM clips"), 0);
  EXPECT_EQ(candidates(db, "\"pha\""), std::vector<std::int64_t>{});
  EXPECT_EQ(candidates(db, "\"kee\""), std::vector<std::int64_t>{rowid});
  EXPECT_EQ(db.short_words().rows_with(std::vector<std::string>{"ph"}), std::vector<std::int64_t>{});
}

}  // namespace
}  // namespace qm
