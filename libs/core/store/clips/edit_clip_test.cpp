#include <algorithm>

#include <gtest/gtest.h>

#include "core/crypto/master_key.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/triggers.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/marks.h"
#include "core/store/clips/masking.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/testing/assignment_rows.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::app_entry;
const EditOutcome kEdited{EditOutcome::Edited{}};
const EditOutcome kUnchanged{EditOutcome::Unchanged{}};
const EditOutcome kNotEditable{EditOutcome::NotEditable{}};

std::vector<Id> sorted_ids(std::vector<Id> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class EditingTest : public ::testing::Test {
 protected:
  EditOutcome edit(const Id& id, std::string_view text, bool masked = false,
                   std::optional<MaskedBy> reason = std::nullopt, bool without_own_rules = false) {
    auto outcome = f.store().merge_clip_into(id, text, masked, reason, without_own_rules);
    EXPECT_TRUE(outcome) << outcome.error().text();
    return outcome.value_or(EditOutcome{});
  }
  Clip get(const Id& id) {
    auto clip = f.store().get_clip(id);
    EXPECT_TRUE(clip && *clip);
    return clip && *clip ? **clip : Clip{};
  }
  std::int64_t column(const Id& id, const std::string& sql) {
    return f.integer("SELECT " + sql + " FROM clips WHERE id = ?", {SqlValue::text(id_text(id))});
  }
  Id copy_rich(std::string_view text, RichParts rich) {
    CapturedClip copy;
    copy.content = to_bytes(text);
    copy.size_bytes = text.size();
    copy.rich = std::move(rich);
    return f.store().insert_captured(copy).value().clip.id;
  }

  testing::OpenStore f;
};

TEST_F(EditingTest, TheFirstEditKeepsTheCapturedContentAsTheOriginal) {
  RichParts captured{to_bytes("{\\rtf1 Dear Sir}"), to_bytes("<p>Dear Sir</p>")};
  Id id = copy_rich("Dear Sir", captured);
  EXPECT_EQ(f.store().original_content(id).value(), std::nullopt);  // never edited

  ASSERT_EQ(edit(id, "Dear Madam"), kEdited);
  EXPECT_EQ(get(id).content, "Dear Madam");
  EXPECT_EQ(f.store().rich_formats(id).value(), std::nullopt);
  EXPECT_EQ(f.store().original_content(id).value(), (OriginalContent{"Dear Sir", captured}));
  EXPECT_EQ(column(id, "size_bytes"), 10);

  ASSERT_EQ(edit(id, "Dear Colleague"), kEdited);  // a later edit keeps the first original
  EXPECT_EQ(f.store().original_content(id).value(), (OriginalContent{"Dear Sir", captured}));
  EXPECT_EQ(f.search_rows(), (std::vector<std::pair<std::string, std::string>>{{id_text(id), "Dear Colleague"}}));

  ASSERT_EQ(edit(id, "Dear Sir"), kEdited);  // back to the original
  EXPECT_EQ(get(id).content, "Dear Sir");
  EXPECT_FALSE(get(id).has_original);
  EXPECT_EQ(f.store().rich_formats(id).value(), captured);
  EXPECT_EQ(f.store().original_content(id).value(), std::nullopt);
  EXPECT_EQ(f.store().find_by_hash(ClipKind::Text, as_bytes("Dear Sir")).value(), id);
  EXPECT_EQ(f.search_rows(), (std::vector<std::pair<std::string, std::string>>{{id_text(id), "Dear Sir"}}));
}

TEST_F(EditingTest, UnknownIdsAndPicturesAreNotEditable) {
  testing::RawClip picture;
  picture.type = static_cast<std::int64_t>(ClipKind::Image);
  picture.content = R"({"width":1,"height":1,"format":"png"})";
  f.insert_raw(picture);
  EXPECT_EQ(edit(Id::random_v4(), "x"), kNotEditable);
  EXPECT_EQ(edit(*Id::parse(picture.id), "x"), kNotEditable);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips WHERE original_content IS NOT NULL"), 0);
}

TEST_F(EditingTest, TheSameTextChangesOnlyTheMasking) {
  const MaskedBy card{MaskedBy::Rule{"cards"}};
  const MaskedBy other_rule{MaskedBy::Rule{"ibans"}};
  struct Case {
    bool stored_masked;
    std::optional<MaskedBy> stored_reason;
    bool masked;
    std::optional<MaskedBy> reason;
    bool without_own_rules;
    EditOutcome outcome;
  } cases[] = {
      {false, std::nullopt, false, std::nullopt, false, kUnchanged},
      {false, std::nullopt, false, card, false, kUnchanged},  // an unmasked request's reason is no reason
      {true, card, true, card, false, kUnchanged},
      {true, std::nullopt, true, std::nullopt, false, kUnchanged},
      {true, card, true, other_rule, false, kEdited},
      {true, card, true, std::nullopt, false, kEdited},
      {true, std::nullopt, true, card, false, kEdited},
      {false, std::nullopt, true, card, false, kEdited},
      {true, card, false, std::nullopt, false, kEdited},
      {false, std::nullopt, false, std::nullopt, true, kEdited},
  };
  for (const auto& c : cases) {
    testing::OpenStore s;
    Id id = s.copy_text("4111 1111 1111 1111", c.stored_masked, c.stored_reason).id;
    if (c.stored_masked) {
      s.exec("UPDATE clips SET user_masked = 1, user_unmasked = 1");
    } else {
      s.exec("UPDATE clips SET user_unmasked = 1");
    }
    auto outcome = s.store().merge_clip_into(id, "4111 1111 1111 1111", c.masked, c.reason, c.without_own_rules);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(*outcome, c.outcome) << c.stored_masked << c.masked << c.without_own_rules;
    auto clip = s.store().get_clip(id).value();
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->has_original);
    if (c.outcome == kUnchanged) continue;
    EXPECT_EQ(clip->masked, c.masked);
    EXPECT_EQ(clip->masked_by, c.masked ? c.reason : std::nullopt);
    EXPECT_EQ(clip->without_own_rules, c.without_own_rules);
    EXPECT_EQ(s.integer("SELECT user_masked + user_unmasked FROM clips"), 0);
    EXPECT_EQ(s.search_rows().size(), c.masked ? 0u : 1u);
  }
}

TEST_F(EditingTest, EditingIntoAnotherClipsTextFoldsThatClipIn) {
  f.clock().set(1000);
  Id edited = f.copy_text("Best regards").id;
  f.clock().set(3000);
  Id other = f.copy_text("Kind regards").id;
  f.clock().set(2000);
  Id filler = f.copy_text("Cheers").id;
  auto mine = create_collection(f.store(), "Mine").value();
  auto theirs = create_collection(f.store(), "Theirs").value();
  ASSERT_TRUE(add_clips_to_collection(f.store(), mine->id, std::vector{edited}));
  ASSERT_TRUE(add_clips_to_collection(f.store(), theirs->id, std::vector{other}));
  std::vector<StoredAssignment> own = {app_entry("Word")};
  std::vector<StoredAssignment> their = {app_entry("Word"), app_entry("Mail"), app_entry("Teams")};
  ASSERT_TRUE(set_clip_assignments(f.store(), edited, own, {}, 0));
  ASSERT_TRUE(set_clip_assignments(f.store(), other, their, {}, 0));
  ASSERT_TRUE(set_title(f.store(), other, "Sign-off"));
  ASSERT_TRUE(set_text_trigger(f.store(), other, "kr", true));
  ASSERT_TRUE(f.store().set_pinned(other, true));
  auto both = create_form(f.store(), "Both").value();
  auto theirs_only = create_form(f.store(), "Theirs only").value();
  ASSERT_TRUE(add_clips_to_form(f.store(), both->id, std::vector{edited, other}));
  ASSERT_TRUE(add_clips_to_form(f.store(), theirs_only->id, std::vector{filler, other}));

  EXPECT_EQ(edit(edited, "Kind regards"), (EditOutcome{EditOutcome::Edited{other}}));
  EXPECT_EQ(f.store().get_clip(other).value(), std::nullopt);
  Clip merged = get(edited);
  EXPECT_EQ(merged.content, "Kind regards");
  EXPECT_EQ(sorted_ids(merged.collections), sorted_ids({mine->id, theirs->id}));
  // Theirs to "Word" is dropped: the edited clip has that target; the rest follow its own.
  EXPECT_EQ(merged.assignments, (std::vector{own[0], their[1], their[2]}));
  EXPECT_EQ(f.text("SELECT group_concat(position, ',') FROM (SELECT position FROM assignments ORDER BY position)"),
            "0,2,3");
  EXPECT_EQ(merged.title, "Sign-off");
  EXPECT_EQ(merged.text_trigger, "kr");
  EXPECT_TRUE(merged.trigger_ignore_case);
  EXPECT_EQ(merged.created_at, 3000);
  EXPECT_TRUE(merged.pinned);
  EXPECT_TRUE(merged.saved);
  auto forms = list_forms(f.store()).value();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].fields, (FormSlots{edited, std::nullopt}));  // already held the edited clip
  EXPECT_EQ(forms[1].fields, (FormSlots{filler, edited}));
  auto rows = f.search_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::pair<std::string, std::string>(id_text(edited), "Sign-off\nKind regards")),
            rows.end());
}

TEST_F(EditingTest, TheEditedClipKeepsItsOwnTitleAndTrigger) {
  Id edited = f.copy_text("old text").id;
  Id other = f.copy_text("new text").id;
  ASSERT_TRUE(set_title(f.store(), edited, "Mine"));
  ASSERT_TRUE(set_text_trigger(f.store(), edited, "mine", false));
  ASSERT_TRUE(set_title(f.store(), other, "Theirs"));
  ASSERT_TRUE(set_text_trigger(f.store(), other, "theirs", true));
  ASSERT_EQ(edit(edited, "new text"), (EditOutcome{EditOutcome::Edited{other}}));
  Clip merged = get(edited);
  EXPECT_EQ(merged.title, "Mine");
  EXPECT_EQ(merged.text_trigger, "mine");
  EXPECT_FALSE(merged.trigger_ignore_case);
  EXPECT_EQ(list_text_triggers(f.store()).value().size(), 1u);
}

TEST_F(EditingTest, AFailedMergeChangesNothing) {
  Id edited = f.copy_text("first").id;
  Id other = f.copy_text("second").id;
  auto collection = create_collection(f.store(), "Theirs").value();
  ASSERT_TRUE(add_clips_to_collection(f.store(), collection->id, std::vector{other}));
  f.exec("ALTER TABLE temp.clips_fts RENAME TO clips_fts_away");
  auto outcome = f.store().merge_clip_into(edited, "second", false, std::nullopt, false);
  f.exec("ALTER TABLE temp.clips_fts_away RENAME TO clips_fts");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(get(edited).content, "first");
  EXPECT_EQ(get(other).collections, std::vector<Id>{collection->id});
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips WHERE original_content IS NOT NULL"), 0);
}

TEST_F(EditingTest, AStoredTextThatCannotBeDecryptedFailsTheEdit) {
  ContentCipher foreign(MasterKey::random());
  testing::RawClip sealed;
  sealed.content = "elsewhere";
  sealed.seal_with = &foreign;
  f.insert_raw(sealed);
  auto outcome = f.store().merge_clip_into(*Id::parse(sealed.id), "x", false, std::nullopt, false);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, StoreError::Kind::Crypto);
}

TEST_F(EditingTest, AnUnreadableOriginalIsNoneWithAWarning) {
  Id id = f.copy_text("captured").id;
  ASSERT_EQ(edit(id, "edited"), kEdited);
  f.exec("UPDATE clips SET original_content = x'00112233'");
  testing::LogCapture log;
  EXPECT_EQ(f.store().original_content(id).value(), std::nullopt);
  EXPECT_TRUE(log.contains("clip " + id_text(id) + ": cannot decrypt its original ("));
  EXPECT_EQ(f.store().original_content(Id::random_v4()).value(), std::nullopt);
}

}  // namespace
}  // namespace qm
