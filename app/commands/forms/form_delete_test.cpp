#include "app/commands/forms/forms_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using FormDeleteTest = StoreCommandTest;

TEST_F(FormDeleteTest, TheFormGoesWithItsSlotsAndItsClipsStaySaved) {
  const std::string form = create("address");
  const std::string kept = create("kept");
  const std::string a = clip("street");
  ASSERT_EQ(value("form_add_fields", {{"id", form}, {"clips", ordered_json::array({a})}}), 1);
  take_events();

  EXPECT_EQ(value("form_delete", {{"id", form}}), true);
  EXPECT_EQ(take_events(), std::vector<std::string>{"forms:changed"});  // no clips:changed
  EXPECT_TRUE(listed(form).is_null());
  EXPECT_FALSE(listed(kept).is_null());
  EXPECT_TRUE(saved(a));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM form_fields WHERE form_id = ?", form), 0);

  EXPECT_EQ(value("form_delete", {{"id", form}}), false);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(run("form_delete", {{"id", "abc"}}), Answer::failure("invalid form id abc"));
  EXPECT_EQ(run("form_delete", {{"id", false}}),
            Answer::failure("invalid args `id` for command `form_delete`: invalid type: boolean `false`, expected a string"));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
