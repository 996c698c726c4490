#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/store/library/collections.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class CollectionSetPlacesTest : public StoreCommandTest {
 protected:
  CollectionSetPlacesTest() {
    auto made = create_collection(*state_->store, "Letters");
    EXPECT_TRUE(made && *made);
    if (made && *made) collection_ = id_text((*made)->id);
  }
  Answer set(const ordered_json& places) {
    return run("collection_set_places", {{"id", collection_}, {"places", places}});
  }
  CollectionPlaces stored() {
    auto listed = list_collections(*state_->store);
    EXPECT_TRUE(listed);
    return listed && !listed->empty() ? listed->front().places : CollectionPlaces{};
  }

  std::string collection_;
};

TEST_F(CollectionSetPlacesTest, StoresTheProgramsAndSitesOnceAndTellsTheWindows) {
  std::vector<std::string> asked;
  state_->app_icon_for_process = [&](std::string_view name, const std::optional<std::string>&) {
    asked.emplace_back(name);
  };
  const ordered_json targets = {{{"kind", "app"}, {"name", "Word"}},
                                {{"kind", "app"}, {"name", "WORD"}},
                                {{"kind", "field"}, {"app", "Word"}, {"process", "winword"}, {"fingerprint", {{"control", "edit"}}}},
                                {{"kind", "site"}, {"domain", "www.Example.org"}}};
  EXPECT_EQ(set({{"targets", targets}}), Answer::success("true"));
  EXPECT_EQ(take_events(), std::vector<std::string>{"collections:changed"});
  EXPECT_EQ(asked, (std::vector<std::string>{"Word", "WORD"}));
  const CollectionPlaces places = stored();
  EXPECT_FALSE(places.everywhere);
  ASSERT_EQ(places.targets.size(), 2u);
  EXPECT_EQ(places.targets[0].app()->name, "Word");
  EXPECT_EQ(places.targets[1].site()->domain, "example.org");

  // Only field targets: nothing left, so the places are cleared; still a change.
  EXPECT_EQ(set({{"everywhere", false}, {"targets", ordered_json::array({targets[2]})}}), Answer::success("true"));
  EXPECT_EQ(take_events(), std::vector<std::string>{"collections:changed"});
  EXPECT_TRUE(stored().empty());
}

TEST_F(CollectionSetPlacesTest, UnknownCollectionsAndBadArguments) {
  const std::string arg = "invalid args `places` for command `collection_set_places`: ";
  struct Case {
    ordered_json args;
    Answer answer;
  };
  const Case cases[] = {
      {{{"id", id_text(Id::random_v4())}, {"places", {{"everywhere", true}}}}, Answer::success("false")},
      {{{"id", "abc"}, {"places", {{"everywhere", true}}}}, Answer::failure("invalid collection id abc")},
      {{{"id", "abc"}}, Answer::failure(arg + "command collection_set_places missing required key places")},
      {{{"id", collection_}, {"places", {{"everywhere", 1}}}},
       Answer::failure(arg + "invalid type: integer `1`, expected a boolean")},
  };
  for (const auto& c : cases) EXPECT_EQ(run("collection_set_places", c.args), c.answer) << c.args.dump();
  EXPECT_TRUE(take_events().empty());
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace qm::app
