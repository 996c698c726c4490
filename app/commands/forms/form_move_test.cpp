#include "app/commands/forms/forms_commands.h"

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class FormMoveTest : public StoreCommandTest {
 protected:
  FormMoveTest() {
    for (const char* name : {"A", "B", "C"}) ids_[name] = create(name);
  }
  // The forms' names in list order.
  std::string order() {
    std::string names;
    for (const auto& form : value("forms", ordered_json::object())) names += form["name"].get<std::string>();
    return names;
  }
  std::map<std::string, std::string> ids_;
};

TEST_F(FormMoveTest, PutsTheFormInFrontOfBeforeOrLast) {
  const std::string nobody = id_text(Id::random_v4());
  struct Case {
    std::string move;
    std::optional<std::string> before;  // a name, or an id text as it is
    bool absent = false;                // `before` left out
    std::string order;
  };
  const Case cases[] = {
      {"A", "B", false, "ABC"},      {"A", "C", false, "BAC"},       {"A", std::nullopt, false, "BCA"},
      {"A", std::nullopt, true, "BCA"}, {"C", "B", false, "CBA"},    {"C", nobody, false, "BAC"},
      {"A", "A", false, "BAC"},
  };
  for (const auto& c : cases) {
    ordered_json args = {{"id", ids_[c.move]}};
    if (!c.absent) {
      args["before"] = nullptr;
      if (c.before) args["before"] = ids_.contains(*c.before) ? ids_[*c.before] : *c.before;
    }
    EXPECT_EQ(value("form_move", args), true) << args.dump();
    EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"}) << args.dump();
    EXPECT_EQ(order(), c.order) << args.dump();
    std::int64_t position = 0;
    for (const auto& form : value("forms", ordered_json::object()))
      EXPECT_EQ(integer("SELECT position FROM forms WHERE id = ?", form["id"].get<std::string>()), position++);
  }
}

TEST_F(FormMoveTest, UnknownFormsAndBadIdsChangeNothing) {
  const std::string gone = create("D");
  ASSERT_EQ(value("form_delete", {{"id", gone}}), true);
  take_events();
  EXPECT_EQ(value("form_move", {{"id", gone}, {"before", ids_["A"]}}), false);
  EXPECT_EQ(run("form_move", {{"id", ids_["C"]}, {"before", "xyz"}}), Answer::failure("invalid form id xyz"));
  EXPECT_EQ(run("form_move", {{"id", "abc"}, {"before", "xyz"}}), Answer::failure("invalid form id abc"));
  EXPECT_EQ(run("form_move", {{"id", ids_["C"]}, {"before", 3}}),
            Answer::failure("invalid args `before` for command `form_move`: invalid type: integer `3`, expected a string"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(order(), "ABC");
}

}  // namespace
}  // namespace qm::app
