#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "core/store/clips/masking.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using ClipMaskTest = StoreCommandTest;

TEST_F(ClipMaskTest, MasksAVisibleClipOnceAndSearchFindsOnlyItsTitle) {
  const std::string c = clip("the hidden words");
  EXPECT_EQ(value("clip_set_title", {{"id", c}, {"title", "Shown title"}}), true);
  take_events();
  EXPECT_EQ(value("clip_mask", {{"id", hyphenated(c, true)}}), true);
  EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
  EXPECT_EQ(value("clip_mask", {{"id", c}}), false);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(integer("SELECT visibility + user_masked FROM clips WHERE id = ?", c), 2);
  EXPECT_EQ(value("query_clips", {{"query", {{"search", "hidden"}}}}), ordered_json::array());
  EXPECT_EQ(value("query_clips", {{"query", {{"search", "Shown"}}}}).size(), 1u);
}

TEST_F(ClipMaskTest, ARulesMaskKeepsItsReason) {
  const std::string c = clip("masked by a rule");
  const std::vector<Id> ids{*Id::parse(c)};
  ASSERT_TRUE(mask_by_rule(*state_->store, ids, MaskedBy{MaskedBy::Rule{"a rule"}}));
  EXPECT_EQ(value("clip_mask", {{"id", c}}), false);
  EXPECT_EQ(integer("SELECT user_masked FROM clips WHERE id = ?", c), 0);
  EXPECT_EQ(value("clip_mask", {{"id", id_text(Id::random_v4())}}), false);
  EXPECT_EQ(run("clip_mask", {{"id", "x"}}), Answer::failure("invalid clip id x"));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
