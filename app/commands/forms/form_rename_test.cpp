#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormRenameTest = StoreCommandTest;

TEST_F(FormRenameTest, RenamesWithTheCleanedNameAndOnlyThenTellsTheWindows) {
  const std::string form = create("Old");
  const std::string gone = create("Gone");
  ASSERT_EQ(value("form_delete", {{"id", gone}}), true);
  take_events();
  struct Case {
    std::string id;
    std::string name;
    bool renamed;
    std::string listed_name;
  };
  const Case cases[] = {
      {form, "  New name ", true, "New name"},
      {form, "New name", true, "New name"},  // the same name again is still a rename
      {form, std::string(90, 'n'), true, std::string(80, 'n')},
      {form, "   ", false, std::string(80, 'n')},
      {form, "", false, std::string(80, 'n')},
      {gone, "Back", false, std::string(80, 'n')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value("form_rename", {{"id", c.id}, {"name", c.name}}), c.renamed) << c.name;
    EXPECT_EQ(take_events(), c.renamed ? std::vector<std::string>{"forms:changed"} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(listed(form)["name"], c.listed_name) << c.name;
  }
}

TEST_F(FormRenameTest, ArgumentsAreReadBeforeTheIdIsParsed) {
  const std::string arg = "invalid args `name` for command `form_rename`: ";
  EXPECT_EQ(run("form_rename", {{"id", "abc"}}), Answer::failure(arg + "command form_rename missing required key name"));
  EXPECT_EQ(run("form_rename", {{"id", "abc"}, {"name", "x"}}), Answer::failure("invalid form id abc"));
  EXPECT_EQ(run("form_rename", {{"name", "x"}}),
            Answer::failure("invalid args `id` for command `form_rename`: command form_rename missing required key id"));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
