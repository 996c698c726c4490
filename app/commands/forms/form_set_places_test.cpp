#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/assignments/assignment_target.h"
#include "base/json/write.h"
#include "core/crypto/content_cipher.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

ordered_json app_place(const std::string& name, std::optional<std::string> exe = std::nullopt) {
  ordered_json target = {{"kind", "app"}, {"name", name}};
  if (exe) target["exe"] = *exe;
  return target;
}
ordered_json site_place(const std::string& domain) { return {{"kind", "site"}, {"domain", domain}}; }
ordered_json field_place() {
  return {{"kind", "field"}, {"app", "Word"}, {"process", "winword"}, {"fingerprint", {{"control", "edit"}}}};
}
ordered_json target_list(std::initializer_list<ordered_json> items) {
  ordered_json list = ordered_json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

class FormSetPlacesTest : public StoreCommandTest {
 protected:
  Answer set(const ordered_json& places) { return run("form_set_places", {{"id", form_}, {"places", places}}); }
  ordered_json places() { return listed(form_)["places"]; }
  bool places_null() { return integer("SELECT places IS NULL AND target IS NULL FROM forms WHERE id = ?", form_) == 1; }

  std::string form_ = create("address");
};

TEST_F(FormSetPlacesTest, StoresAppAndSiteTargetsOnceEachInCanonicalForm) {
  struct Case {
    ordered_json places;
    ordered_json listed;
    bool column_null = false;
  };
  const ordered_json nowhere = {{"everywhere", false}, {"targets", ordered_json::array()}};
  const Case cases[] = {
      {{{"everywhere", true}, {"targets", ordered_json::array()}},
       {{"everywhere", true}, {"targets", ordered_json::array()}}},
      {{{"everywhere", false}, {"targets", ordered_json::array()}}, nowhere, true},
      {ordered_json::object(), nowhere, true},
      {{{"targets", target_list({app_place("Word"), app_place("  word "), site_place("Example.org"), field_place(), site_place("example.org")})},
        {"colour", "blue"}},
       {{"everywhere", false},
        {"targets",
         target_list({{{"kind", "app"}, {"name", "Word"}, {"process", nullptr}, {"exe", nullptr}},
                  {{"kind", "site"}, {"domain", "example.org"}}})}}},
      {{{"everywhere", false}, {"targets", target_list({field_place()})}}, nowhere, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set(c.places), Answer::success("true")) << c.places.dump();
    EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});
    EXPECT_EQ(places(), c.listed) << c.places.dump();
    EXPECT_EQ(places_null(), c.column_null) << c.places.dump();
  }
}

TEST_F(FormSetPlacesTest, ClearingThePlacesClearsAnOlderSingleTarget) {
  AssignmentTarget old{AssignmentTarget::App{"Excel", std::nullopt, std::nullopt}};
  {
    auto locked = state_->store->lock();
    auto sealed = state_->store->cipher().encrypt(as_bytes(json::write_compact(assignment_target_json(old))));
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(run_changes(locked.db(), "UPDATE forms SET places = NULL, target = ? WHERE id = ?",
                            {SqlValue::blob(*sealed), SqlValue::text(form_)}));
  }
  ASSERT_EQ(places()["targets"].size(), 1u);  // the older single target is the form's only place
  EXPECT_EQ(set({{"everywhere", false}, {"targets", ordered_json::array()}}), Answer::success("true"));
  EXPECT_EQ(places()["targets"], ordered_json::array());
  EXPECT_TRUE(places_null());
}

TEST_F(FormSetPlacesTest, PolicyRefusesOfferingAFormButNeverClearingIt) {
  ASSERT_EQ(set({{"everywhere", true}}), Answer::success("true"));
  take_events();
  state_->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableAssignments"; };
  EXPECT_EQ(set({{"everywhere", true}, {"targets", ordered_json::array()}}),
            Answer::failure("assignments are not available"));
  EXPECT_EQ(set({{"targets", target_list({site_place("example.org")})}}), Answer::failure("assignments are not available"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(places()["everywhere"], true);
  EXPECT_EQ(set({{"everywhere", false}, {"targets", ordered_json::array()}}), Answer::success("true"));
  EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});
  EXPECT_EQ(places()["everywhere"], false);
}

TEST_F(FormSetPlacesTest, TheProgramsGetTheirIconsFirstWhateverTheCacheMakesOfThem) {
  std::vector<std::pair<std::string, std::optional<std::string>>> asked;
  state_->app_icon_for_process = [&](std::string_view name, const std::optional<std::string>& exe) {
    asked.emplace_back(std::string(name), exe);  // finding no icon for either changes nothing
  };
  EXPECT_EQ(set({{"targets", target_list({app_place(" Word ", "C:\\Office\\WINWORD.EXE"), site_place("example.org"), app_place("Unknown")})}}),
            Answer::success("true"));
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {" Word ", "C:\\Office\\WINWORD.EXE"}, {"Unknown", std::nullopt}};
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(places()["targets"].size(), 3u);
}

TEST_F(FormSetPlacesTest, UnknownFormsAndBadArgumentsStoreNothing) {
  const std::string arg = "invalid args `places` for command `form_set_places`: ";
  struct Case {
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {{{"id", id_text(Id::random_v4())}, {"places", {{"everywhere", true}}}}, Answer::success("false")},
      {{{"id", "abc"}, {"places", {{"everywhere", true}}}}, Answer::failure("invalid form id abc")},
      {{{"id", form_}}, Answer::failure(arg + "command form_set_places missing required key places")},
      {{{"id", form_}, {"places", nullptr}}, Answer::failure(arg + "invalid type: null, expected struct CollectionPlaces")},
      {{{"id", form_}, {"places", {true, ordered_json::array()}}},
       Answer::failure(arg + "invalid type: sequence, expected struct CollectionPlaces")},
      {{{"id", form_}, {"places", {{"everywhere", nullptr}}}}, Answer::failure(arg + "invalid type: null, expected a boolean")},
      {{{"id", form_}, {"places", {{"everywhere", "yes"}}}},
       Answer::failure(arg + "invalid type: string \"yes\", expected a boolean")},
      {{{"id", form_}, {"places", {{"targets", nullptr}}}}, Answer::failure(arg + "invalid type: null, expected a sequence")},
      {{{"id", "abc"}, {"places", {{"targets", 5}}}}, Answer::failure(arg + "invalid type: integer `5`, expected a sequence")},
  };
  for (const auto& c : cases) EXPECT_EQ(run("form_set_places", c.args), c.answer) << c.args.dump();
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(places_null());
}

TEST_F(FormSetPlacesTest, ATargetThatCannotBeReadIsAnArgumentError) {
  const std::string arg = "invalid args `places` for command `form_set_places`: ";
  Answer answer = set({{"targets", target_list({{{"kind", "planet"}, {"name", "Mars"}}})}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind(arg + "unknown variant `planet`", 0), 0u) << answer.text;
  EXPECT_TRUE(places_null());
}

}  // namespace
}  // namespace qm::app
