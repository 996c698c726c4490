#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class CollectionRenameTest : public StoreCommandTest {
 protected:
  CollectionRenameTest() {
    id_ = value("collection_create", {{"name", "Old"}})["id"];
    take_events();
  }
  std::string name() { return value("collections", ordered_json::object())[0]["name"]; }
  std::string id_;
};

TEST_F(CollectionRenameTest, RenamesAnExistingCollectionWithACleanName) {
  struct Case {
    std::string name;
    bool answer;
    std::string stored;
  };
  const Case cases[] = {
      {"  New  ", true, "New"},
      {"New", true, "New"},  // the same name is still a rename
      {std::string(100, 'n'), true, std::string(80, 'n')},
      {" \t ", false, std::string(80, 'n')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value("collection_rename", {{"id", id_}, {"name", c.name}}), c.answer) << c.name;
    EXPECT_EQ(take_events(), c.answer ? std::vector<std::string>{"collections:changed"} : std::vector<std::string>{});
    EXPECT_EQ(name(), c.stored);
  }
}

TEST_F(CollectionRenameTest, UnknownCollectionsAndBadArguments) {
  EXPECT_EQ(value("collection_rename", {{"id", id_text(Id::random_v4())}, {"name", "X"}}), false);
  EXPECT_EQ(run("collection_rename", {{"id", "nope"}, {"name", "X"}}), Answer::failure("invalid collection id nope"));
  // Arguments are read before the id is converted.
  EXPECT_EQ(run("collection_rename", {{"id", "nope"}}),
            Answer::failure("invalid args `name` for command `collection_rename`: command collection_rename missing "
                            "required key name"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(name(), "Old");
}

}  // namespace
}  // namespace qm::app
