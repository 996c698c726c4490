#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using LibraryCountsTest = StoreCommandTest;

TEST_F(LibraryCountsTest, CountsEveryClipAndThoseSavedOrPinned) {
  EXPECT_EQ(value("library_counts", ordered_json::object()), (ordered_json{{"total", 0}, {"saved", 0}}));
  clip("saved");
  clip("history", false);
  const std::string pinned = clip("pinned only", false);
  EXPECT_EQ(exec("UPDATE clips SET pinned = 1 WHERE id = ?", pinned), 1);  // pinned, not saved
  EXPECT_EQ(value("library_counts", ordered_json::object()), (ordered_json{{"total", 3}, {"saved", 2}}));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
