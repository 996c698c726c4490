#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using CollectionDeleteTest = StoreCommandTest;

TEST_F(CollectionDeleteTest, TheClipsStaySavedOutsideAnyCollection) {
  const std::string a = value("collection_create", {{"name", "A"}})["id"];
  const std::string b = value("collection_create", {{"name", "B"}})["id"];
  const std::string only_a = clip("only in a", false), both = clip("in both", false);
  EXPECT_EQ(value("clips_file", {{"ids", {only_a, both}}, {"collection", a}}), 2);
  EXPECT_EQ(value("clips_file", {{"ids", {both}}, {"collection", b}}), 1);
  take_events();

  EXPECT_EQ(value("collection_delete", {{"id", a}}), true);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_TRUE(saved(only_a));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", only_a), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", both), 1);
  const ordered_json listed = value("collections", ordered_json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], b);

  // Gone already: false, no events.
  EXPECT_EQ(value("collection_delete", {{"id", a}}), false);
  EXPECT_EQ(run("collection_delete", {{"id", 7}}),
            Answer::failure("invalid args `id` for command `collection_delete`: invalid type: integer `7`, expected a "
                            "string"));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
