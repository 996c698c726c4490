// The places view's commands over a real store: library_places, place_assign and its undo,
// place_unassign.

#include "app/commands/assignments/assignments_commands.h"

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/store/assignments/assignment_edits.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

const std::chrono::year_month_day kPlacesDay{std::chrono::year{2024}, std::chrono::April, std::chrono::day{30}};

class PlaceCommandsTest : public StoreCommandTest {
 protected:
  PlaceCommandsTest() {
    state_->policy_flag = [this](std::string_view name) -> std::optional<bool> {
      if (off_ && name == "DisableAssignments") return true;
      return std::nullopt;
    };
    state_->app_icon_for_process = [this](std::string_view name, const std::optional<std::string>&) {
      icons_.emplace_back(name);
    };
  }
  // A saved clip copied from a program, on a site when given; its id.
  std::string copied(const std::string& text, const std::string& app, std::optional<std::string> site = std::nullopt) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = app;
    c.source_exe = "C:\\Programs\\" + app + ".exe";
    c.source_site = std::move(site);
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow + static_cast<TimeMs>(++at_));
    EXPECT_TRUE(out) << out.error().text();
    const Id ids[] = {out->clip.id};
    EXPECT_TRUE(save_or_forget_many(*state_->store, ids, true));
    return id_text(out->clip.id);
  }
  void put(const std::string& clip, const AssignmentTarget& target) {
    const StoredAssignment entry{Id::random_v4(), target, std::nullopt, std::nullopt};
    ASSERT_TRUE(set_clip_assignments(*state_->store, *Id::parse(clip), {&entry, 1}, kPlacesDay, 0));
  }
  static AssignmentTarget field(const std::string& automation_id) {
    AssignmentTarget::Field f;
    f.app = "Mail";
    f.process = "mail";
    f.label = "Field " + automation_id;
    f.fingerprint.automation_id = automation_id;
    return AssignmentTarget{std::move(f)};
  }
  ordered_json places() { return value("library_places", ordered_json::object()); }

  bool off_ = false;
  int at_ = 0;
  std::vector<std::string> icons_;
};

TEST_F(PlaceCommandsTest, AnEmptyStoreHasNoPlaces) {
  EXPECT_EQ(places().dump(), R"({"assigned":[],"suggested":[]})");
  EXPECT_TRUE(take_events().empty());
}

TEST_F(PlaceCommandsTest, APlaceOfFieldsAloneIsListedOnceAndCountsEachClipOnce) {
  const std::string first = copied("first", "Other");
  const std::string second = copied("second", "Other");
  const StoredAssignment both[] = {{Id::random_v4(), field("a"), {}, {}}, {Id::random_v4(), field("b"), {}, {}}};
  ASSERT_TRUE(set_clip_assignments(*state_->store, *Id::parse(first), both, kPlacesDay, 0));
  put(second, field("a"));
  const ordered_json listed = places();
  ASSERT_EQ(listed["assigned"].size(), 1u) << listed.dump();
  const ordered_json& place = listed["assigned"][0];
  EXPECT_EQ(place["key"], "app:mail");
  EXPECT_EQ(place["target"]["kind"], "app");
  EXPECT_EQ(place["target"]["name"], "Mail");
  EXPECT_EQ(place["count"], 2);
  ASSERT_EQ(place["fields"].size(), 2u);
  EXPECT_EQ(place["fields"][0]["target"]["label"], "Field a");
  EXPECT_EQ(place["fields"][0]["count"], 2);
  EXPECT_EQ(place["fields"][1]["count"], 1);
  EXPECT_EQ(std::ranges::count(icons_, "Mail"), 1) << "the app place's icon is cached";
}

TEST_F(PlaceCommandsTest, AssigningASourceAndUndoingIt) {
  const std::string older = copied("older", "Editor");
  const std::string newer = copied("newer", "Editor");
  const std::string other = copied("other", "Editor");
  ordered_json listed = places();
  ASSERT_EQ(listed["suggested"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["suggested"][0]["key"], "app:editor");
  EXPECT_EQ(listed["suggested"][0]["count"], 3);

  // Empty ids assign nothing and tell nothing; chosen ids in any form are answered as 32 digits.
  EXPECT_EQ(value("place_assign", {{"key", "app:editor"}, {"ids", ordered_json::array()}}), ordered_json::array());
  EXPECT_TRUE(take_events().empty());
  const ordered_json chosen = value("place_assign", {{"key", "app:editor"}, {"ids", {hyphenated(older, true), newer}}});
  EXPECT_EQ(chosen, ordered_json({newer, older})) << "newest clip first";
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  listed = places();
  ASSERT_EQ(listed["assigned"].size(), 1u);
  EXPECT_EQ(listed["assigned"][0]["count"], 2);
  EXPECT_EQ(listed["assigned"][0]["unassigned"], 1);
  EXPECT_TRUE(listed["suggested"].empty());

  // All the rest, then again: nothing is left to assign.
  EXPECT_EQ(value("place_assign", {{"key", "app:editor"}, {"ids", nullptr}}), ordered_json({other}));
  take_events();
  EXPECT_EQ(value("place_assign", {{"key", "app:editor"}}), ordered_json::array());
  EXPECT_TRUE(take_events().empty());

  // The undo sends back the answered ids; clips not assigned there remove nothing.
  EXPECT_EQ(value("place_unassign", {{"key", "app:editor"}, {"ids", chosen}}), 2);
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(value("place_unassign", {{"key", "app:editor"}, {"ids", chosen}}), 0);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(places()["assigned"][0]["count"], 1);
}

TEST_F(PlaceCommandsTest, WhileAssignmentsAreOffNothingIsOfferedButTakingBackWorks) {
  const std::string assigned = copied("assigned", "Editor");
  copied("free", "Editor");
  copied("elsewhere", "Viewer");
  put(assigned, AssignmentTarget{AssignmentTarget::App{"Editor", {}, {}}});
  off_ = true;
  const ordered_json listed = places();
  ASSERT_EQ(listed["assigned"].size(), 1u);
  EXPECT_EQ(listed["assigned"][0]["unassigned"], 0);
  EXPECT_TRUE(listed["suggested"].empty());
  Answer refused = run("place_assign", {{"key", "app:viewer"}, {"ids", nullptr}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "assignments are not available");
  EXPECT_EQ(value("place_unassign", {{"key", "app:editor"}, {"ids", {assigned}}}), 1);
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
}

TEST_F(PlaceCommandsTest, ClipsAssignedToAParentDomainAreNotCountedForTheSite) {
  const std::string parent = copied("on the parent", "Firefox", "mail.example.com");
  copied("free", "Firefox", "mail.example.com");
  put(parent, AssignmentTarget{AssignmentTarget::Site{"example.com"}});
  const ordered_json listed = places();
  const auto site = std::ranges::find(listed["suggested"], ordered_json("site:mail.example.com"),
                                      [](const ordered_json& s) { return s["key"]; });
  ASSERT_NE(site, listed["suggested"].end()) << listed.dump();
  EXPECT_EQ((*site)["count"], 1);
  EXPECT_EQ(value("place_assign", {{"key", "site:mail.example.com"}}).size(), 1u);
}

TEST_F(PlaceCommandsTest, BadArgumentsAreRefusedWithTheirText) {
  const std::string clip = copied("clip", "Editor");
  struct Case {
    const char* command;
    ordered_json args;
    std::string text;
  };
  const Case cases[] = {
      {"place_assign", {{"ids", nullptr}}, "invalid args `key` for command `place_assign`"},
      {"place_assign", {{"key", 3}}, "invalid args `key` for command `place_assign`"},
      {"place_assign", {{"key", "app:editor"}, {"ids", "all"}}, "invalid args `ids` for command `place_assign`"},
      {"place_assign", {{"key", "app:editor"}, {"ids", {clip, "junk"}}}, "invalid clip id junk"},
      {"place_unassign", {{"key", "app:editor"}}, "invalid args `ids` for command `place_unassign`"},
      {"place_unassign", {{"key", "app:editor"}, {"ids", {"1234"}}}, "invalid clip id 1234"},
  };
  for (const Case& c : cases) {
    Answer answer = run(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.args.dump();
    EXPECT_TRUE(answer.text.starts_with(c.text)) << answer.text;
  }
  EXPECT_TRUE(places()["assigned"].empty());
  EXPECT_TRUE(take_events().empty());
  // 100,000 ids with repeats go in statements of 500.
  ASSERT_EQ(value("place_assign", {{"key", "app:editor"}}).size(), 1u);
  ordered_json many = ordered_json::array();
  for (int n = 0; n < 100'000; ++n) many.push_back(n % 1000 ? id_text(Id::random_v4()) : clip);
  EXPECT_EQ(value("place_unassign", {{"key", "app:editor"}, {"ids", many}}), 1);
  EXPECT_EQ(value("place_assign", {{"key", "app:editor"}, {"ids", many}}), ordered_json({clip}));
}

}  // namespace
}  // namespace qm::app
