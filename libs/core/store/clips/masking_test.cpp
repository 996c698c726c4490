#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/crypto/master_key.h"
#include "core/store/clips/masking.h"
#include "core/store/db/connection.h"
#include "core/store/db/search_table.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::RawClip;

class MaskingTest : public ::testing::Test {
 protected:
  void SetUp() override { fx.open(); }

  Id add(std::string content, std::int64_t type = 0, std::int64_t visibility = 0) {
    RawClip clip;
    clip.content = std::move(content);
    clip.type = type;
    clip.visibility = visibility;
    fx.insert_raw(clip);
    auto locked = fx.store().lock();
    EXPECT_TRUE(refresh_search_row(locked.db(), fx.cipher(), clip.id));
    return *Id::parse(clip.id);
  }
  std::int64_t column(const Id& id, const std::string& expr) {
    auto locked = fx.store().lock();
    return testing::query_int(locked.db(), "SELECT " + expr + " FROM clips WHERE id = '" + id_text(id) + "'");
  }
  std::optional<MaskedBy> reason_of(const Id& id) {
    auto locked = fx.store().lock();
    auto stmt = locked.db().prepare("SELECT masked_by FROM clips WHERE id = ?");
    EXPECT_TRUE(stmt->bind({SqlValue::text(id_text(id))}));
    EXPECT_TRUE(stmt->step().value());
    return decode_masked_by(id_text(id), fx.cipher(), stmt->opt_blob(0).value());
  }
  std::string search_text_of(const Id& id) {
    for (auto& [row_id, text] : fx.search_rows())
      if (row_id == id_text(id)) return text;
    return "<none>";
  }

  testing::StoreFixture fx;
  const MaskedBy rule{MaskedBy::Rule{"card numbers"}};
};

TEST_F(MaskingTest, RuleMasksOnlyVisibleTextClipsTheUserDidNotReveal) {
  Id visible = add("4111 1111 1111 1111");
  Id picture = add(R"({"width":2,"height":2,"format":"png"})", 1);
  Id masked = add("already hidden", 0, 1);
  Id revealed = add("revealed by the user");
  ASSERT_TRUE(unmask_clip(fx.store(), revealed).has_value());  // not masked: nothing happens
  {
    auto locked = fx.store().lock();
    testing::exec(locked.db(), "UPDATE clips SET user_unmasked = 1 WHERE id = '" + id_text(revealed) + "'");
  }
  auto count = fx.store().mask_by_rule({visible, picture, masked, revealed, Id::random_v4()}, rule);
  ASSERT_TRUE(count) << count.error().text();
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(column(visible, "visibility"), 1);
  EXPECT_EQ(reason_of(visible), rule);
  EXPECT_EQ(column(picture, "visibility"), 0);
  EXPECT_EQ(column(revealed, "visibility"), 0);
  // The masked clip's content left the search table.
  EXPECT_EQ(search_text_of(visible).find("4111"), std::string::npos);

  EXPECT_EQ(fx.store().mask_by_rule({}, rule).value(), 0u);
}

TEST_F(MaskingTest, UserMaskKeepsAnEarlierRuleReasonAndRevealSticks) {
  Id id = add("secret text");
  ASSERT_EQ(fx.store().mask_by_rule({id}, rule).value(), 1u);
  EXPECT_FALSE(mask_by_user(fx.store(), id).value());
  EXPECT_EQ(reason_of(id), rule);
  EXPECT_EQ(column(id, "user_masked"), 0);

  EXPECT_TRUE(unmask_clip(fx.store(), id).value());
  EXPECT_EQ(column(id, "visibility"), 0);
  EXPECT_EQ(column(id, "user_unmasked"), 1);
  EXPECT_EQ(column(id, "masked_by IS NULL"), 1);
  EXPECT_NE(search_text_of(id).find("secret text"), std::string::npos);
  EXPECT_EQ(fx.store().mask_by_rule({id}, rule).value(), 0u);  // revealed: the rule leaves it
  EXPECT_FALSE(unmask_clip(fx.store(), id).value());

  EXPECT_TRUE(mask_by_user(fx.store(), id).value());
  EXPECT_EQ(reason_of(id), MaskedBy{MaskedBy::User{}});
  EXPECT_EQ(column(id, "user_masked"), 1);
  EXPECT_EQ(column(id, "user_unmasked"), 0);
  EXPECT_TRUE(unmask_clip(fx.store(), id).value());
  EXPECT_EQ(column(id, "user_unmasked"), 1);
  EXPECT_FALSE(mask_by_user(fx.store(), Id::random_v4()).value());
}

TEST_F(MaskingTest, CandidatesAreTheReadableTextClipsInRowOrder) {
  Id first = add("first");
  add(R"({"width":2,"height":2,"format":"png"})", 1);
  Id second = add("second", 0, 1);
  ContentCipher foreign(MasterKey::random());
  RawClip sealed_elsewhere;
  sealed_elsewhere.content = "unreadable";
  sealed_elsewhere.seal_with = &foreign;
  fx.insert_raw(sealed_elsewhere);
  {
    auto locked = fx.store().lock();
    testing::exec(locked.db(),
                  "UPDATE clips SET pinned = 1, original_content = content WHERE id = '" + id_text(second) + "'");
  }
  struct Seen {
    Id id;
    std::optional<std::string> original;
    std::string content;
    bool kept, masked, user_unmasked;
  };
  std::vector<Seen> seen;
  testing::LogCapture logs;
  auto done = fx.store().clips_for_masking([&](const MaskingCandidate& c) {
    seen.push_back({c.id, c.original ? std::optional<std::string>(*c.original) : std::nullopt, std::string(c.content),
                    c.kept, c.masked, c.user_unmasked});
  });
  ASSERT_TRUE(done) << done.error().text();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, first);
  EXPECT_EQ(seen[0].original, std::nullopt);
  EXPECT_EQ(seen[0].content, "first");
  EXPECT_FALSE(seen[0].kept || seen[0].masked);
  EXPECT_EQ(seen[1].id, second);
  EXPECT_EQ(seen[1].original, "second");
  EXPECT_TRUE(seen[1].kept && seen[1].masked);
  EXPECT_TRUE(logs.contains("cannot decrypt content"));
}

TEST_F(MaskingTest, OnlyUndecryptableClipVisitsNothing) {
  ContentCipher foreign(MasterKey::random());
  RawClip clip;
  clip.content = "x";
  clip.seal_with = &foreign;
  fx.insert_raw(clip);
  int calls = 0;
  ASSERT_TRUE(fx.store().clips_for_masking([&](const MaskingCandidate&) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(ClipPreviewJson, EachKindAsTheWindowsReadIt) {
  struct Case {
    ClipPreview preview;
    std::string json;
  } cases[] = {
      {{ClipPreview::Title{"Home"}}, R"({"kind":"title","text":"Home"})"},
      {{ClipPreview::Text{"a \"line\""}}, R"({"kind":"text","text":"a \"line\""})"},
      {{ClipPreview::Masked{}}, R"({"kind":"masked","maskedBy":null})"},
      {{ClipPreview::Masked{MaskedBy{MaskedBy::Template{"iban"}}}},
       R"({"kind":"masked","maskedBy":{"by":"template","id":"iban"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_preview_json(c.preview).dump(), c.json);
}

}  // namespace
}  // namespace qm
