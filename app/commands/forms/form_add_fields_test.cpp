#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormAddFieldsTest = StoreCommandTest;

TEST_F(FormAddFieldsTest, AppendsNewClipsOnceAndMakesThemSaved) {
  const std::string form = create("address");
  const std::string a = clip("street", false), b = clip("city"), c = clip("zip", false);
  ASSERT_EQ(value("form_set_fields", {{"id", form}, {"expected", ordered_json::array()}, {"fields", {b, nullptr}}})
                ["applied"], true);
  take_events();
  const std::int64_t revision_before = revision(form);

  EXPECT_EQ(value("form_add_fields", {{"id", form}, {"clips", {a, a, b, id_text(Id::random_v4()), c}}}), 2);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"forms:changed", "clips:changed"}));
  EXPECT_EQ(listed(form)["fields"], ordered_json::array({b, nullptr, a, c}));  // behind the empty field, no gaps
  EXPECT_TRUE(saved(a) && saved(c));
  EXPECT_EQ(revision(form), revision_before);

  EXPECT_EQ(value("form_add_fields", {{"id", form}, {"clips", {b, a}}}), 0);
  EXPECT_EQ(value("form_add_fields", {{"id", form}, {"clips", ordered_json::array()}}), 0);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FormAddFieldsTest, AnUnknownFormAddsNothing) {
  const std::string form = create("gone");
  ASSERT_EQ(value("form_delete", {{"id", form}}), true);
  take_events();
  const std::string a = clip("street", false);
  EXPECT_EQ(value("form_add_fields", {{"id", form}, {"clips", ordered_json::array({a})}}), 0);
  EXPECT_FALSE(saved(a));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(FormAddFieldsTest, ArgumentsIdsAndTheirErrors) {
  const std::string form = create("address");
  const std::string a = clip("street", false);
  const std::string arg = "invalid args `clips` for command `form_add_fields`: ";
  struct Case {
    ordered_json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"id", form}}, arg + "command form_add_fields missing required key clips"},
      {{{"id", form}, {"clips", nullptr}}, arg + "invalid type: null, expected a sequence"},
      {{{"id", form}, {"clips", {a, nullptr}}}, arg + "invalid type: null, expected a string"},
      {{{"id", "abc"}, {"clips", {a, "x"}}}, "invalid form id abc"},
      {{{"id", form}, {"clips", {a, "x", "y"}}}, "invalid clip id x"},
  };
  for (const auto& c : cases) EXPECT_EQ(run("form_add_fields", c.args), Answer::failure(c.error)) << c.args.dump();
  EXPECT_FALSE(saved(a));
  EXPECT_EQ(listed(form)["fields"], ordered_json::array());
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
