#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipsFileTest : public StoreCommandTest {
 protected:
  ClipsFileTest() {
    collection_ = value("collection_create", {{"name", "A"}})["id"];
    take_events();
  }
  std::string collection_;
};

TEST_F(ClipsFileTest, CountsTheClipsThatExistAlsoThoseFiledAlready) {
  const std::string one = clip("one", false), two = clip("two", false), three = clip("three");
  EXPECT_EQ(value("clips_file", {{"ids", {one}}, {"collection", collection_}}), 1);
  take_events();
  EXPECT_EQ(value("clips_file", {{"ids", {one, two, three, id_text(Id::random_v4())}}, {"collection", collection_}}), 3);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_TRUE(saved(two));
  EXPECT_EQ(value("collections", ordered_json::object())[0]["count"], 3);
}

TEST_F(ClipsFileTest, NothingFiledTellsNothing) {
  const std::string one = clip("one", false);
  const std::string gone = value("collection_create", {{"name", "Gone"}})["id"];
  EXPECT_EQ(value("collection_delete", {{"id", gone}}), true);
  take_events();
  EXPECT_EQ(value("clips_file", {{"ids", {one}}, {"collection", gone}}), 0);
  EXPECT_EQ(value("clips_file", {{"ids", ordered_json::array()}, {"collection", collection_}}), 0);
  EXPECT_EQ(value("clips_file", {{"ids", {id_text(Id::random_v4())}}, {"collection", collection_}}), 0);
  // An invalid clip id is found before the collection is looked at.
  EXPECT_EQ(run("clips_file", {{"ids", {one, "bad"}}, {"collection", "worse"}}), Answer::failure("invalid clip id bad"));
  EXPECT_EQ(run("clips_file", {{"ids", {one}}, {"collection", "worse"}}), Answer::failure("invalid collection id worse"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_FALSE(saved(one));
}

}  // namespace
}  // namespace qm::app
