#include <algorithm>

#include <gtest/gtest.h>

#include "core/crypto/blob_files.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/clip_assignments.h"
#include "core/store/assignments/triggers.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/delete_clips.h"
#include "core/store/clips/marks.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/payload_removals.h"
#include "core/store/testing/assignment_rows.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

using testing::app_entry;
class RestoringTest : public ::testing::Test {
 protected:
  Clip get(const Id& id) {
    auto clip = f.store().get_clip(id);
    EXPECT_TRUE(clip && *clip) << id_text(id);
    return clip && *clip ? **clip : Clip{};
  }
  RemovedClip remove(const Id& id) {
    auto removed = f.store().remove_clip(id);
    EXPECT_TRUE(removed && *removed) << id_text(id);
    return removed && *removed ? **removed : RemovedClip{};
  }
  bool restore(const RemovedClip& removed) {
    auto restored = f.store().restore_clip(removed);
    EXPECT_TRUE(restored) << restored.error().text();
    return restored.value_or(false);
  }
  std::int64_t column(const Id& id, std::string_view name) {
    return f.integer("SELECT " + std::string(name) + " FROM clips WHERE id = ?", {SqlValue::text(id_text(id))});
  }
  std::string search_text(const Id& id) { return f.search_text(id); }

  testing::OpenStore f;
};

TEST_F(RestoringTest, APinnedTitledClipComesBackAsItWasAndOnlyOnce) {
  f.clock().set(5000);
  Id id = f.copy_text("meeting notes").id;
  ASSERT_TRUE(f.store().set_pinned(id, true));
  ASSERT_TRUE(set_title(f.store(), id, "Notes"));
  ASSERT_TRUE(set_text_trigger(f.store(), id, "mtg", true));
  ASSERT_TRUE(set_quick_transform(f.store(), id, TransformId{}));
  ASSERT_TRUE(set_last_pasted(f.store(), id));
  Clip before = get(id);
  std::string searched_before = search_text(id);

  RemovedClip removed = remove(id);
  EXPECT_EQ(f.store().get_clip(id).value(), std::nullopt);
  f.clock().set(9000);
  ASSERT_TRUE(restore(removed));
  EXPECT_EQ(get(id), before);
  EXPECT_EQ(search_text(id), searched_before);
  EXPECT_FALSE(restore(removed));  // undo pressed twice
  EXPECT_EQ(f.store().count_clips().value(), 1u);
}

TEST_F(RestoringTest, TheSameTextCopiedAgainWinsOverTheUndo) {
  Id id = f.copy_text("copied twice").id;
  RemovedClip removed = remove(id);
  Id again = f.copy_text("copied twice").id;
  EXPECT_FALSE(restore(removed));
  EXPECT_EQ(f.store().count_clips().value(), 1u);
  EXPECT_EQ(get(again).content, "copied twice");
}

TEST_F(RestoringTest, ATriggerTakenMeanwhileIsDropped) {
  Id id = f.copy_text("kind regards").id;
  ASSERT_TRUE(set_text_trigger(f.store(), id, "kr", true));
  RemovedClip removed = remove(id);
  Id other = f.copy_text("King Richard").id;
  ASSERT_EQ(set_text_trigger(f.store(), other, "KR", false).value(), TriggerSetOutcome::set());
  ASSERT_TRUE(restore(removed));
  Clip back = get(id);
  EXPECT_EQ(back.text_trigger, std::nullopt);
  EXPECT_FALSE(back.trigger_ignore_case);
  EXPECT_EQ(get(other).text_trigger, "KR");
}

TEST_F(RestoringTest, FormPlacesComeBackOnlyToFreeFieldsOfUnchangedForms) {
  enum class Meanwhile { Nothing, SlotsReplaced, FieldRefilled, FormDeleted };
  struct Case {
    Meanwhile meanwhile;
    bool back_in_form;
  } cases[] = {
      {Meanwhile::Nothing, true},
      {Meanwhile::SlotsReplaced, false},
      {Meanwhile::FieldRefilled, false},
      {Meanwhile::FormDeleted, false},
  };
  for (const auto& c : cases) {
    testing::OpenStore s;
    Id first = s.copy_text("street").id;
    Id id = s.copy_text("town").id;
    Id filler = s.copy_text("village").id;
    auto form = create_form(s.store(), "Address").value();
    ASSERT_TRUE(add_clips_to_form(s.store(), form->id, std::vector{first, id, filler}));
    ASSERT_TRUE(set_form_fields(s.store(), form->id, {first, id, filler}, {first, id}));  // revision 1
    auto removed = s.store().remove_clip(id).value();
    ASSERT_TRUE(removed);
    FormSlots expected = {first, std::nullopt};
    switch (c.meanwhile) {
      case Meanwhile::Nothing:
        break;
      case Meanwhile::SlotsReplaced:
        ASSERT_TRUE(set_form_fields(s.store(), form->id, {first, std::nullopt}, {first, std::nullopt}));
        break;
      case Meanwhile::FieldRefilled:
        s.exec("UPDATE form_fields SET clip_id = ? WHERE position = 1", {SqlValue::text(id_text(filler))});
        expected = {first, filler};
        break;
      case Meanwhile::FormDeleted:
        ASSERT_TRUE(delete_form(s.store(), form->id));
        break;
    }
    auto restored = s.store().restore_clip(*removed);
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_TRUE(*restored);
    if (c.back_in_form) expected = {first, id};
    auto forms = list_forms(s.store()).value();
    if (c.meanwhile == Meanwhile::FormDeleted) {
      EXPECT_TRUE(forms.empty());
      continue;
    }
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].fields, expected) << static_cast<int>(c.meanwhile);
  }
}

TEST_F(RestoringTest, CollectionsAssignmentsAndMarksComeBack) {
  Id id = f.copy_text("invoice footer").id;
  auto kept = create_collection(f.store(), "Kept").value();
  auto gone = create_collection(f.store(), "Gone").value();
  for (const auto& c : {kept, gone}) ASSERT_TRUE(add_clips_to_collection(f.store(), c->id, std::vector{id}));
  std::vector<StoredAssignment> entries = {app_entry("Word"), app_entry("Excel")};
  ASSERT_TRUE(set_clip_assignments(f.store(), id, entries, std::chrono::year{2026} / 12 / 16, 0));
  RemovedClip removed = remove(id);
  ASSERT_TRUE(delete_collection(f.store(), gone->id));
  ReminderMark early{std::chrono::year{2026} / 12 / 1, 60};
  ReminderMark late{std::chrono::year{2026} / 12 / 2, 120};
  removed.reminder_marks = {{entries[1].id, early}, {entries[1].id, late}};  // the later pair wins

  ASSERT_TRUE(restore(removed));
  Clip back = get(id);
  EXPECT_EQ(back.collections, std::vector<Id>{kept->id});
  EXPECT_EQ(back.assignments, entries);
  auto locked = f.store().lock();
  auto marked = clip_assignments(locked.db(), f.cipher(), id_text(id)).value();
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].mark, std::nullopt);
  EXPECT_EQ(marked[1].mark, late);
}

TEST_F(RestoringTest, DerivedFlagsOfTheRestoredRow) {
  struct Case {
    bool saved, pinned, assigned, masked;
    std::optional<MaskedBy> reason;
    bool user_unmasked;
    std::int64_t want_saved, want_user_masked, want_user_unmasked, want_visibility;
  } cases[] = {
      {false, false, true, false, std::nullopt, false, 1, 0, 0, 0},  // assignments keep it saved
      {false, true, false, false, std::nullopt, false, 1, 0, 0, 0},
      {false, false, false, false, std::nullopt, false, 0, 0, 0, 0},
      {false, false, false, true, MaskedBy{MaskedBy::User{}}, false, 0, 1, 0, 1},
      {false, false, false, true, MaskedBy{MaskedBy::Rule{"cards"}}, false, 0, 0, 0, 1},
      {false, false, false, false, std::nullopt, true, 0, 0, 1, 0},  // revealed by the user
      {false, false, false, true, MaskedBy{MaskedBy::User{}}, true, 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    testing::OpenStore s;
    Id id = s.copy_text("4111 1111 1111 1111").id;
    if (c.assigned) {
      ASSERT_TRUE(set_clip_assignments(s.store(), id, {{app_entry("Shop")}}, {}, 0));
    }
    auto removed = s.store().remove_clip(id).value();
    ASSERT_TRUE(removed);
    removed->clip.saved = c.saved;
    removed->clip.pinned = c.pinned;
    removed->clip.masked = c.masked;
    removed->clip.masked_by = c.reason;
    removed->clip.user_unmasked = c.user_unmasked;
    ASSERT_TRUE(s.store().restore_clip(*removed).value());
    SqlValues where{SqlValue::text(id_text(id))};
    EXPECT_EQ(s.integer("SELECT saved FROM clips WHERE id = ?", where), c.want_saved);
    EXPECT_EQ(s.integer("SELECT user_masked FROM clips WHERE id = ?", where), c.want_user_masked);
    EXPECT_EQ(s.integer("SELECT user_unmasked FROM clips WHERE id = ?", where), c.want_user_unmasked);
    EXPECT_EQ(s.integer("SELECT visibility FROM clips WHERE id = ?", where), c.want_visibility);
    auto back = s.store().get_clip(id).value();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->masked_by, c.masked ? c.reason : std::nullopt);
    // A masked clip is found by its title only; it has none.
    EXPECT_EQ(s.search_rows().size(), c.masked ? 0u : 1u);
  }
}

TEST_F(RestoringTest, AnEditedClipComesBackWithItsOriginalAndFormatting) {
  CapturedClip copy;
  copy.content = to_bytes("draft");
  copy.size_bytes = 5;
  copy.rich = RichParts{to_bytes("{\\rtf1 draft}"), to_bytes("<b>draft</b>")};
  Id id = f.store().insert_captured(copy).value().clip.id;
  ASSERT_EQ(f.store().merge_clip_into(id, "final", false, std::nullopt, false).value(),
            EditOutcome{EditOutcome::Edited{}});
  RemovedClip removed = remove(id);
  ASSERT_TRUE(removed.original);
  EXPECT_EQ(removed.original->content, "draft");
  EXPECT_EQ(removed.original->rich, copy.rich);
  EXPECT_FALSE(removed.rich);
  ASSERT_TRUE(restore(removed));
  EXPECT_EQ(f.store().original_content(id).value(), removed.original);
  EXPECT_TRUE(get(id).has_original);
  ASSERT_EQ(f.store().merge_clip_into(id, "draft", false, std::nullopt, false).value(),
            EditOutcome{EditOutcome::Edited{}});
  EXPECT_EQ(f.store().rich_formats(id).value(), copy.rich);
}

TEST_F(RestoringTest, AFailedRestoreLeavesNothingBehind) {
  Id id = f.copy_text("half restored").id;
  auto collection = create_collection(f.store(), "Kept").value();
  ASSERT_TRUE(add_clips_to_collection(f.store(), collection->id, std::vector{id}));
  ASSERT_TRUE(set_clip_assignments(f.store(), id, {{app_entry("Word")}}, {}, 0));
  RemovedClip removed = remove(id);
  // The search row is the last step: its failure must undo the row, the links and the assignments.
  f.exec("ALTER TABLE temp.clips_fts RENAME TO clips_fts_away");
  auto restored = f.store().restore_clip(removed);
  f.exec("ALTER TABLE temp.clips_fts_away RENAME TO clips_fts");
  ASSERT_FALSE(restored);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clips"), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM assignments"), 0);
  ASSERT_TRUE(restore(removed));
  EXPECT_EQ(get(id).collections, std::vector<Id>{collection->id});
}

TEST_F(RestoringTest, FindByHashMatchesKindAndContent) {
  Id id = f.copy_text("C:\\report.txt").id;
  EXPECT_EQ(f.store().find_by_hash(ClipKind::Text, as_bytes("C:\\report.txt")).value(), id);
  EXPECT_EQ(f.store().find_by_hash(ClipKind::Files, as_bytes("C:\\report.txt")).value(), std::nullopt);
  EXPECT_EQ(f.store().find_by_hash(ClipKind::Text, as_bytes("c:\\report.txt")).value(), std::nullopt);
}

// Undo of a deleted picture: its payload file must outlive the deletion while the undo record
// can still bring the clip back.
TEST_F(RestoringTest, UndonePictureDeletionKeepsItsPayloadFile) {
  auto blobs = std::make_shared<BlobFiles>(f.store().blobs_dir(), f.shared_cipher());
  auto store = std::shared_ptr<ClipStore>(&f.store(), [](ClipStore*) {});
  auto picture = [&](int width) {
    Id for_id = Id::random_v4();
    CapturedClip copy;
    copy.kind = ClipKind::Image;
    copy.content = to_bytes(R"({"width":)" + std::to_string(width) + R"(,"height":480,"format":"png"})");
    copy.size_bytes = 4;
    copy.blob_path = blobs->write_blob(for_id, to_bytes("\x89PNG pixels")).value();
    return f.store().insert_captured(copy).value().clip;
  };
  Clip undone = picture(640);
  Clip dropped = picture(800);
  PendingPayloadRemovals pending(blobs, store);
  for (const Clip& clip : {undone, dropped}) {
    auto removed = f.store().remove_clip(clip.id).value();
    ASSERT_TRUE(removed);
    pending.hold(clip.id, removed->clip.blob_path);
    if (clip.id == undone.id) {
      ASSERT_TRUE(restore(*removed));
      pending.release(clip.id);
    }
  }
  pending.drop(dropped.id);
  pending.remove_all();  // the exit clean-up
  Clip back = get(undone.id);
  ASSERT_TRUE(back.blob_path);
  EXPECT_EQ(blobs->read_blob(*back.blob_path).value(), to_bytes("\x89PNG pixels"));
  EXPECT_EQ(blobs->read_blob(*dropped.blob_path).value(), std::nullopt);
}

}  // namespace
}  // namespace qm
