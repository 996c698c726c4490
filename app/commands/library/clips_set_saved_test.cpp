#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/store/clips/marks.h"
#include "core/store/db/statement.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipsSetSavedTest : public StoreCommandTest {
 protected:
  ClipsSetSavedTest() {
    // What the typing watch would be armed with: the triggers stored now.
    state_->refresh_clip_triggers = [this] {
      armed_.clear();
      auto locked = state_->store->lock();
      auto rows = query_rows(locked.db(), "SELECT text_trigger FROM clips WHERE text_trigger IS NOT NULL", {},
                             [](const Statement& row) { return row.text(0); });
      ASSERT_TRUE(rows);
      armed_ = *rows;
    };
  }
  std::vector<std::string> armed_{"<never re-armed>"};
};

TEST_F(ClipsSetSavedTest, SavingCountsEachExistingClipOnce) {
  const std::string a = clip("a", false), b = clip("b", false);
  EXPECT_EQ(value("clips_set_saved", {{"ids", {a, b, a, id_text(Id::random_v4())}}, {"saved", true}}), 2);
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_TRUE(saved(a));
  EXPECT_TRUE(saved(b));
  EXPECT_EQ(armed_, std::vector<std::string>{"<never re-armed>"});  // saving takes no trigger
}

TEST_F(ClipsSetSavedTest, UnSavingAPinnedClipWithATriggerTakesEverythingAndReArmsTheWatch) {
  const std::string kept = clip("kept"), other = clip("other");
  ASSERT_TRUE(set_pinned(*state_->store, *Id::parse(kept), true));
  EXPECT_EQ(exec("UPDATE clips SET text_trigger = ';sig', trigger_ignore_case = 1 WHERE id = ?", kept), 1);
  EXPECT_EQ(exec("UPDATE clips SET text_trigger = ';other' WHERE id = ?", other), 1);
  const std::string form = create("Letter");
  const ordered_json filled =
      value("form_set_fields", {{"id", form}, {"expected", ordered_json::array()}, {"fields", {kept}}});
  ASSERT_EQ(filled["applied"], true);
  const std::string collection = value("collection_create", {{"name", "A"}})["id"];
  EXPECT_EQ(value("clips_file", {{"ids", {kept}}, {"collection", collection}}), 1);
  take_events();

  EXPECT_EQ(value("clips_set_saved", {{"ids", {kept}}, {"saved", false}}), 1);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_FALSE(saved(kept));
  EXPECT_EQ(integer("SELECT pinned FROM clips WHERE id = ?", kept), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND text_trigger IS NULL", kept), 1);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", kept), 0);
  // The form keeps its field, empty; the typing watch offers only the other clip's trigger.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM form_fields WHERE form_id = ? AND clip_id IS NULL", form), 1);
  EXPECT_EQ(armed_, std::vector<std::string>{";other"});
  EXPECT_TRUE(saved(other));
}

TEST_F(ClipsSetSavedTest, AnEmptyListCountsNothingAndStillTells) {
  for (const bool flag : {true, false}) {
    EXPECT_EQ(value("clips_set_saved", {{"ids", ordered_json::array()}, {"saved", flag}}), 0);
    const std::vector<std::string> told = flag ? std::vector<std::string>{"clips:changed"}
                                               : std::vector<std::string>{"clips:changed", "collections:changed"};
    EXPECT_EQ(take_events(), told);
  }
  EXPECT_EQ(armed_, std::vector<std::string>{});  // re-read after un-saving, also for no clip
}

TEST_F(ClipsSetSavedTest, AnInvalidIdAnywhereChangesNothing) {
  const std::string a = clip("a");
  const std::string gone = "invalid args `ids` for command `clips_set_saved`: ";
  struct Case {
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {{{"ids", {a, "not-a-clip"}}, {"saved", false}}, Answer::failure("invalid clip id not-a-clip")},
      {{{"ids", {a, 5}}, {"saved", false}}, Answer::failure(gone + "invalid type: integer `5`, expected a string")},
      {{{"ids", a}, {"saved", false}}, Answer::failure(gone + "invalid type: string \"" + a + "\", expected a sequence")},
      {{{"ids", {a}}}, Answer::failure("invalid args `saved` for command `clips_set_saved`: command clips_set_saved "
                                       "missing required key saved")},
      {{{"ids", {a}}, {"saved", nullptr}},
       Answer::failure("invalid args `saved` for command `clips_set_saved`: invalid type: null, expected a boolean")},
  };
  for (const auto& c : cases) EXPECT_EQ(run("clips_set_saved", c.args), c.answer) << c.args.dump();
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(saved(a));
  EXPECT_EQ(armed_, std::vector<std::string>{"<never re-armed>"});
}

TEST_F(ClipsSetSavedTest, AHundredThousandIdsWithRepeats) {
  const std::string a = clip("a", false), b = clip("b", false);
  ordered_json ids = ordered_json::array();
  for (int i = 0; i < 100'000; ++i) ids.push_back(i % 3 == 0 ? a : i % 3 == 1 ? b : id_text(Id::random_v4()));
  EXPECT_EQ(value("clips_set_saved", {{"ids", ids}, {"saved", true}}), 2);
  EXPECT_TRUE(saved(a));
  EXPECT_EQ(value("clips_set_saved", {{"ids", ids}, {"saved", false}}), 2);
  EXPECT_FALSE(saved(b));
}

}  // namespace
}  // namespace qm::app
