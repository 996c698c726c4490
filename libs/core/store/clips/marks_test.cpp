#include <gtest/gtest.h>

#include "core/store/clips/marks.h"
#include "core/store/db/connection.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"

namespace qm {
namespace {

using testing::RawClip;
using testing::StoreFixture;

class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override { fx.open(); }

  Id add(RawClip clip = {}) {
    if (clip.content.empty()) clip.content = "clip " + clip.id;  // content hashes are unique
    fx.insert_raw(clip);
    return Id::parse(clip.id).value_or(Id{});
  }
  Id add_text(std::string content) {
    RawClip clip;
    clip.content = std::move(content);
    return add(clip);
  }
  std::int64_t column(const Id& id, const std::string& expr) {
    auto locked = fx.store().lock();
    return testing::query_int(locked.db(), "SELECT " + expr + " FROM clips WHERE id = '" + id_text(id) + "'");
  }
  void exec(const std::string& sql) {
    auto locked = fx.store().lock();
    testing::exec(locked.db(), sql);
  }
  std::optional<std::string> title_of(const Id& id) {
    auto locked = fx.store().lock();
    auto stmt = locked.db().prepare("SELECT title FROM clips WHERE id = ?");
    EXPECT_TRUE(stmt->bind({SqlValue::text(id_text(id))}));
    EXPECT_TRUE(stmt->step().value());
    auto blob = stmt->opt_blob(0).value();
    if (!blob) return std::nullopt;
    return fx.cipher().decrypt_text(*blob).value();
  }

  StoreFixture fx;
};

TEST_F(MarksTest, PinningSavesAndUnpinningKeepsTheMark) {
  Id id = add();
  ASSERT_TRUE(fx.store().set_pinned(id, true));
  EXPECT_EQ(column(id, "pinned"), 1);
  EXPECT_EQ(column(id, "saved"), 1);
  ASSERT_TRUE(fx.store().set_pinned(id, false));
  EXPECT_EQ(column(id, "pinned"), 0);
  EXPECT_EQ(column(id, "saved"), 1);
  EXPECT_TRUE(fx.store().set_pinned(Id::random_v4(), true));  // unknown id: no error
}

TEST_F(MarksTest, UnsavedIdsAreTheClipsNeitherSavedNorPinned) {
  Id plain = add();
  RawClip picture;
  picture.type = 1;
  picture.content = R"({"width":1,"height":1,"format":"png"})";
  picture.visibility = 1;
  Id masked_picture = add(picture);
  RawClip pinned_clip;
  pinned_clip.pinned = 1;
  add(pinned_clip);
  Id saved = add();
  exec("UPDATE clips SET saved = 1 WHERE id = '" + id_text(saved) + "'");
  RawClip bad;
  bad.id = "not-an-id";
  add(bad);  // left out without a message
  auto ids = fx.store().unsaved_ids();
  ASSERT_TRUE(ids) << ids.error().text();
  std::sort(ids->begin(), ids->end());
  std::vector<Id> want{plain, masked_picture};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(*ids, want);

  exec("UPDATE clips SET saved = 1");
  EXPECT_EQ(fx.store().unsaved_ids().value(), std::vector<Id>{});
}

TEST_F(MarksTest, TitlesAreCleanedAndSaveTheClip) {
  std::string long_title(250, 'T');
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> stored;
    std::int64_t saved;
  } cases[] = {
      {"  Invoice  ", "Invoice", 1},
      {"   ", std::nullopt, 0},  // blank clears and leaves the mark
      {std::nullopt, std::nullopt, 0},
      {long_title, std::string(200, 'T'), 1},
      {"\xF0\x9F\x93\x8E \xCE\x9F\xCE\xA3", "\xF0\x9F\x93\x8E \xCE\x9F\xCE\xA3", 1},
  };
  for (const auto& c : cases) {
    Id id = add();
    auto changed = set_title(fx.store(), id, c.given);
    ASSERT_TRUE(changed) << changed.error().text();
    EXPECT_TRUE(*changed);
    EXPECT_EQ(title_of(id), c.stored) << c.given.value_or("<none>");
    EXPECT_EQ(column(id, "saved"), c.saved) << c.given.value_or("<none>");
  }
  EXPECT_FALSE(set_title(fx.store(), Id::random_v4(), "x").value());
}

TEST_F(MarksTest, TitleChangesReachTheSearchTable) {
  Id id = add_text("body text");
  ASSERT_TRUE(set_title(fx.store(), id, "Quarterly"));
  auto rows = fx.search_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].second.find("Quarterly"), std::string::npos);
  ASSERT_TRUE(set_title(fx.store(), id, std::nullopt));
  rows = fx.search_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second.find("Quarterly"), std::string::npos);
}

TEST_F(MarksTest, QuickTransformNeedsASavedClip) {
  Id unsaved = add();
  EXPECT_FALSE(set_quick_transform(fx.store(), unsaved, TransformId::Base64Decode).value());
  EXPECT_EQ(column(unsaved, "quick_transform IS NULL"), 1);

  Id saved = add();
  exec("UPDATE clips SET saved = 1 WHERE id = '" + id_text(saved) + "'");
  EXPECT_TRUE(set_quick_transform(fx.store(), saved, TransformId::PlainText).value());
  EXPECT_EQ(column(saved, "quick_transform = 'plainText'"), 1);
  EXPECT_TRUE(set_quick_transform(fx.store(), saved, std::nullopt).value());
  EXPECT_EQ(column(saved, "quick_transform IS NULL"), 1);
  EXPECT_EQ(column(saved, "saved"), 1);
}

TEST_F(MarksTest, LastPastedTakesTheStoreClock) {
  Id id = add();
  fx.clock().set(1'800'000'000'123);
  ASSERT_TRUE(set_last_pasted(fx.store(), id));
  EXPECT_EQ(column(id, "last_pasted_at"), 1'800'000'000'123);
  EXPECT_EQ(column(id, "saved"), 0);
  EXPECT_TRUE(set_last_pasted(fx.store(), Id::random_v4()));
}

}  // namespace
}  // namespace qm
