#include "app/commands/library/library_commands.h"

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class CollectionMoveTest : public StoreCommandTest {
 protected:
  CollectionMoveTest() {
    for (const char* name : {"A", "B", "C"}) ids_[name] = value("collection_create", {{"name", name}})["id"];
    take_events();
  }
  std::string order() {
    std::string names;
    for (const auto& c : value("collections", ordered_json::object())) names += c["name"].get<std::string>();
    return names;
  }
  std::map<std::string, std::string> ids_;
};

TEST_F(CollectionMoveTest, PutsTheCollectionInFrontOfBeforeOrLast) {
  const std::string nobody = id_text(Id::random_v4());
  struct Case {
    std::string move;
    std::optional<std::string> before;  // a name, or an id text as it is
    bool absent = false;                // `before` left out
    std::string order;
  };
  const Case cases[] = {
      {"A", "B", false, "ABC"},         {"A", "C", false, "BAC"}, {"A", std::nullopt, false, "BCA"},
      {"A", std::nullopt, true, "BCA"}, {"C", "B", false, "CBA"}, {"C", nobody, false, "BAC"},
      {"A", "A", false, "BAC"},  // before itself: true, unchanged, still told
  };
  for (const auto& c : cases) {
    ordered_json args = {{"id", ids_[c.move]}};
    if (!c.absent) {
      args["before"] = nullptr;
      if (c.before) args["before"] = ids_.contains(*c.before) ? ids_[*c.before] : *c.before;
    }
    EXPECT_EQ(value("collection_move", args), true) << args.dump();
    EXPECT_EQ(take_events(), std::vector<std::string>{"collections:changed"}) << args.dump();
    EXPECT_EQ(order(), c.order) << args.dump();
    std::int64_t position = 0;
    for (const auto& listed : value("collections", ordered_json::object()))
      EXPECT_EQ(integer("SELECT position FROM collections WHERE id = ?", listed["id"].get<std::string>()), position++);
  }
}

TEST_F(CollectionMoveTest, UnknownCollectionsAndBadIdsChangeNothing) {
  EXPECT_EQ(value("collection_move", {{"id", id_text(Id::random_v4())}, {"before", ids_["A"]}}), false);
  EXPECT_EQ(run("collection_move", {{"id", ids_["C"]}, {"before", "xyz"}}), Answer::failure("invalid collection id xyz"));
  EXPECT_EQ(run("collection_move", {{"id", "abc"}, {"before", "xyz"}}), Answer::failure("invalid collection id abc"));
  EXPECT_EQ(run("collection_move", {{"id", ids_["C"]}, {"before", false}}),
            Answer::failure("invalid args `before` for command `collection_move`: invalid type: boolean `false`, "
                            "expected a string"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(order(), "ABC");
}

}  // namespace
}  // namespace qm::app
