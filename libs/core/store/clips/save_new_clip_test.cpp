#include <gtest/gtest.h>

#include "core/store/clips/marks.h"
#include "core/store/clips/masking.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/library/collections.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

class SaveNewClipTest : public ::testing::Test {
 protected:
  std::optional<Clip> save(std::string_view text, std::optional<std::string> title = std::nullopt,
                           std::vector<Id> collections = {}, bool masked = false,
                           std::optional<MaskedBy> reason = std::nullopt) {
    auto saved = save_new_clip(f.store(), text, title, collections, masked, reason, false);
    EXPECT_TRUE(saved) << saved.error().text();
    return saved.value_or(std::nullopt);
  }

  testing::OpenStore f;
};

TEST_F(SaveNewClipTest, BlankTextWritesNothing) {
  for (std::string_view blank : {"", "   ", "\t\n", "\u3000\u00a0"}) EXPECT_EQ(save(blank, "Title"), std::nullopt);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips"), 0);
}

TEST_F(SaveNewClipTest, ANewTextBecomesASavedWrittenClip) {
  f.clock().set(4000);
  auto kept = create_collection(f.store(), "Snippets").value();
  auto clip = save("  indented\n", "  Greeting  ", {kept->id, Id::random_v4()});
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->content, "  indented\n");  // stored as given
  EXPECT_EQ(clip->title, "Greeting");
  EXPECT_TRUE(clip->saved);
  EXPECT_FALSE(clip->pinned);
  EXPECT_EQ(clip->origin, ClipOrigin::Written);
  EXPECT_EQ(clip->created_at, 4000);
  EXPECT_EQ(clip->size_bytes, 11u);
  EXPECT_EQ(clip->collections, std::vector<Id>{kept->id});
  EXPECT_EQ(f.store().get_clip(clip->id).value(), clip);
  EXPECT_EQ(f.search_rows(),
            (std::vector<std::pair<std::string, std::string>>{{id_text(clip->id), "Greeting\n  indented\n"}}));
}

TEST_F(SaveNewClipTest, AlreadyCopiedTextSavesThatClipInstead) {
  f.clock().set(1000);
  Id copied = f.copy_text("shared text").id;
  ASSERT_TRUE(set_title(f.store(), copied, "Old title"));
  f.clock().set(2000);
  f.copy_text("newer copy");
  f.clock().set(3000);
  auto clip = save("shared text", "   ");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->id, copied);
  EXPECT_TRUE(clip->saved);
  EXPECT_EQ(clip->origin, ClipOrigin::Written);
  EXPECT_EQ(clip->created_at, 3000);
  EXPECT_EQ(clip->title, "Old title");  // a blank title keeps the old one
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips"), 2);

  clip = save("shared text", "New title");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->title, "New title");
  EXPECT_EQ(f.search_text(copied), "New title\nshared text");
}

TEST_F(SaveNewClipTest, MaskingOfASavedClipFollowsARepeatedCapture) {
  const MaskedBy rule{MaskedBy::Rule{"cards"}};
  const MaskedBy marked_private{MaskedBy::MarkedPrivate{}};
  struct Case {
    bool revealed;
    bool masked;
    std::optional<MaskedBy> reason;
    bool stays_visible;
  } cases[] = {
      {false, false, std::nullopt, true},
      {false, true, rule, false},
      {true, true, rule, true},             // the user revealed it; a rule does not hide it again
      {true, true, marked_private, false},  // marked private always hides
  };
  for (const auto& c : cases) {
    testing::OpenStore s;
    Id id = s.copy_text("4111 1111 1111 1111").id;
    if (c.revealed) s.exec("UPDATE clips SET user_unmasked = 1");
    auto saved = save_new_clip(s.store(), "4111 1111 1111 1111", std::nullopt, {}, c.masked, c.reason, false);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->id, id);
    EXPECT_EQ((*saved)->masked, !c.stays_visible) << c.revealed << c.masked;
    if (!c.stays_visible) {
      EXPECT_EQ((*saved)->masked_by, c.reason);
    }
    EXPECT_EQ(s.search_rows().size(), c.stays_visible ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qm
