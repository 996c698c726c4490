#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using CollectionCreateTest = StoreCommandTest;

TEST_F(CollectionCreateTest, CleansTheNameAndPutsTheCollectionLast) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const std::string hundred = std::string(79, 'x') + " " + std::string(20, 'y');  // the cut ends in a blank
  const Case cases[] = {
      {"  Letters \t", "Letters"},
      {hundred, std::string(79, 'x')},
      {std::string(100, 'z'), std::string(80, 'z')},
      {"Letters", "Letters"},  // names need not be unique
  };
  std::int64_t position = 0;
  for (const auto& c : cases) {
    const ordered_json made = value("collection_create", {{"name", c.name}});
    ASSERT_TRUE(made.is_object()) << c.name;
    EXPECT_EQ(made["name"], c.stored);
    EXPECT_EQ(made["count"], 0);
    EXPECT_EQ(made["places"], (ordered_json{{"everywhere", false}, {"targets", ordered_json::array()}}));
    const std::string id = made["id"];
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(integer("SELECT position FROM collections WHERE id = ?", id), position++);
    EXPECT_EQ(take_events(), std::vector<std::string>{"collections:changed"});
  }
  std::vector<std::string> listed;
  for (const auto& c : value("collections", ordered_json::object())) listed.push_back(c["name"]);
  EXPECT_EQ(listed, (std::vector<std::string>{"Letters", std::string(79, 'x'), std::string(80, 'z'), "Letters"}));
}

TEST_F(CollectionCreateTest, ABlankNameMakesNothing) {
  for (const char* name : {"", "   ", "\u3000\n"}) {
    EXPECT_EQ(run("collection_create", {{"name", name}}), Answer::success("null")) << name;
  }
  EXPECT_EQ(run("collection_create", {{"name", nullptr}}),
            Answer::failure("invalid args `name` for command `collection_create`: invalid type: null, expected a string"));
  EXPECT_EQ(run("collection_create", ordered_json::object()),
            Answer::failure("invalid args `name` for command `collection_create`: command collection_create missing "
                            "required key name"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(value("collections", ordered_json::object()), ordered_json::array());
}

TEST_F(CollectionCreateTest, TheListCountsClipsAndLeavesOutWhatDoesNotDecrypt) {
  const ordered_json a = value("collection_create", {{"name", "A"}});
  const ordered_json b = value("collection_create", {{"name", "B"}});
  const std::string c1 = clip("one"), c2 = clip("two");
  EXPECT_EQ(value("clips_file", {{"ids", {c1, c2}}, {"collection", a["id"]}}), 2);
  EXPECT_EQ(exec("UPDATE collections SET name = x'00' WHERE id = ?", b["id"]), 1);
  std::vector<std::string> asked;
  state_->app_icon_for_process = [&](std::string_view name, const std::optional<std::string>&) {
    asked.emplace_back(name);
  };
  const ordered_json places = {{"targets", {{{"kind", "app"}, {"name", "Word"}}}}};
  EXPECT_EQ(value("collection_set_places", {{"id", a["id"]}, {"places", places}}), true);
  asked.clear();
  const ordered_json listed = value("collections", ordered_json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "A");
  EXPECT_EQ(listed[0]["count"], 2);
  EXPECT_EQ(listed[0]["places"]["targets"][0]["name"], "Word");
  EXPECT_EQ(asked, std::vector<std::string>{"Word"});
}

}  // namespace
}  // namespace qm::app
