#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipSetCollectionsTest : public StoreCommandTest {
 protected:
  ClipSetCollectionsTest() {
    a_ = value("collection_create", {{"name", "A"}})["id"];
    b_ = value("collection_create", {{"name", "B"}})["id"];
    gone_ = value("collection_create", {{"name", "Gone"}})["id"];
    EXPECT_EQ(value("collection_delete", {{"id", gone_}}), true);
    take_events();
  }
  std::int64_t links(const std::string& clip) {
    return integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", clip);
  }
  std::string a_, b_, gone_;
};

TEST_F(ClipSetCollectionsTest, ReplacesTheLinksWithTheCollectionsThatExist) {
  const std::string c = clip("filed", false);
  EXPECT_EQ(value("clip_set_collections", {{"id", c}, {"collections", {a_, gone_, a_}}}), true);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_EQ(links(c), 1);
  EXPECT_TRUE(saved(c));
  EXPECT_EQ(value("clip_set_collections", {{"id", c}, {"collections", {b_}}}), true);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clip_collections WHERE collection_id = ?", a_), 0);
  EXPECT_EQ(links(c), 1);
  // Out of every collection, still saved.
  EXPECT_EQ(value("clip_set_collections", {{"id", c}, {"collections", ordered_json::array()}}), true);
  EXPECT_EQ(links(c), 0);
  EXPECT_TRUE(saved(c));
}

TEST_F(ClipSetCollectionsTest, UnknownClipsAndBadIds) {
  const std::string c = clip("filed");
  EXPECT_EQ(value("clip_set_collections", {{"id", id_text(Id::random_v4())}, {"collections", {a_}}}), false);
  // The clip id is converted first, then the collections, each in order; nothing changes.
  EXPECT_EQ(run("clip_set_collections", {{"id", "x"}, {"collections", {"y"}}}), Answer::failure("invalid clip id x"));
  EXPECT_EQ(run("clip_set_collections", {{"id", c}, {"collections", {a_, "y", "z"}}}),
            Answer::failure("invalid collection id y"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(links(c), 0);
}

}  // namespace
}  // namespace qm::app
