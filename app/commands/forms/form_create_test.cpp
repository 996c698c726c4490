#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormCreateTest = StoreCommandTest;

std::string repeated_piece(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Names are trimmed of Unicode white space, cut after 80 scalar values (not bytes) and trimmed
// again; what is left empty is no form: null, and nobody is told.
TEST_F(FormCreateTest, NamesAreCleanedAndCappedAtEightyScalars) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"  Address  ", "Address"},
      {"\u3000\u00a0Adresse\u2003\n", "Adresse"},
      {repeated_piece("x", 100), repeated_piece("x", 80)},
      {repeated_piece("\u00e4", 79) + "\U0001F600\U0001F600", repeated_piece("\u00e4", 79) + "\U0001F600"},
      {repeated_piece("y", 78) + "   tail", repeated_piece("y", 78)},
      {"a" + repeated_piece(" ", 79) + "b", "a"},
      {"", std::nullopt},
      {" \t\u2028\u00a0 ", std::nullopt},
  };
  for (const auto& c : cases) {
    ordered_json form = value("form_create", {{"name", c.name}});
    if (!c.stored) {
      EXPECT_TRUE(form.is_null()) << c.name;
      EXPECT_TRUE(take_events().empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(form.is_object()) << c.name;
    EXPECT_EQ(form["name"], *c.stored);
    EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});
    EXPECT_EQ(listed(form["id"].get<std::string>())["name"], *c.stored) << c.name;
  }
  EXPECT_EQ(value("forms", ordered_json::object()).size(), 6u);
}

TEST_F(FormCreateTest, ANewFormComesLastEmptyAndShownNowhere) {
  ordered_json first = value("form_create", {{"name", "Twins"}});
  ordered_json second = value("form_create", {{"name", "Twins"}});
  ASSERT_TRUE(first.is_object() && second.is_object());
  EXPECT_NE(first["id"], second["id"]);
  const std::string id = first["id"].get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(first.dump(),
            R"({"id":")" + id + R"(","name":"Twins","places":{"everywhere":false,"targets":[]},"fields":[]})");
  ordered_json listed = value("forms", ordered_json::object());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], first);
  EXPECT_EQ(listed[1], second);
  EXPECT_EQ(integer("SELECT position FROM forms WHERE id = ?", id), 0);
  EXPECT_EQ(integer("SELECT position FROM forms WHERE id = ?", second["id"].get<std::string>()), 1);
  EXPECT_EQ(revision(id), 0);
}

TEST_F(FormCreateTest, ArgumentErrors) {
  const std::string arg = "invalid args `name` for command `form_create`: ";
  EXPECT_EQ(run("form_create", ordered_json::object()),
            Answer::failure(arg + "command form_create missing required key name"));
  EXPECT_EQ(run("form_create", {{"name", nullptr}}), Answer::failure(arg + "invalid type: null, expected a string"));
  EXPECT_EQ(run("form_create", {{"name", ordered_json::array({"a"})}}), Answer::failure(arg + "invalid type: sequence, expected a string"));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(value("forms", ordered_json::object()), ordered_json::array());
}

}  // namespace
}  // namespace qm::app
