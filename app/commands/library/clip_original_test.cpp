#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using ClipOriginalTest = StoreCommandTest;

TEST_F(ClipOriginalTest, TheTextBeforeTheFirstEdit) {
  const std::string edited = clip("after the edit");
  {
    auto locked = state_->store->lock();
    auto sealed = state_->store->cipher().encrypt_text("before the edit");
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(run_changes(locked.db(), "UPDATE clips SET original_content = ? WHERE id = ?",
                            {SqlValue::blob(*sealed), SqlValue::text(edited)}));
  }
  EXPECT_EQ(value("clip_original", {{"id", edited}}), "before the edit");
  EXPECT_EQ(value("clip_original", {{"id", clip("never edited")}}), nullptr);
  EXPECT_EQ(value("clip_original", {{"id", id_text(Id::random_v4())}}), nullptr);
  EXPECT_EQ(value("clip_mask", {{"id", edited}}), true);
  EXPECT_EQ(value("clip_original", {{"id", edited}}), nullptr);
  EXPECT_EQ(run("clip_original", ordered_json::object()),
            Answer::failure("invalid args `id` for command `clip_original`: command clip_original missing required key "
                            "id"));
}

}  // namespace
}  // namespace qm::app
