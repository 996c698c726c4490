#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

using ClipSetTitleTest = StoreCommandTest;

TEST_F(ClipSetTitleTest, ATitleSavesTheClipAndABlankOneOnlyClearsIt) {
  const std::string history = clip("a history clip", false);
  struct Case {
    ordered_json title;  // null, absent (discarded) or a text
    std::optional<std::string> stored;
    bool saved;
  };
  const Case cases[] = {
      {"  Greeting  ", "Greeting", true},
      {std::string(250, 't'), std::string(200, 't'), true},
      {"   ", std::nullopt, true},  // cleared; still saved
      {nullptr, std::nullopt, true},
      {ordered_json::value_t::discarded, std::nullopt, true},
  };
  for (const auto& c : cases) {
    ordered_json args = {{"id", history}};
    if (!c.title.is_discarded()) args["title"] = c.title;
    EXPECT_EQ(value("clip_set_title", args), true) << args.dump();
    EXPECT_EQ(take_events(), std::vector<std::string>{"clips:changed"});
    const std::int64_t titled = integer("SELECT title IS NOT NULL FROM clips WHERE id = ?", history);
    EXPECT_EQ(titled, c.stored ? 1 : 0) << args.dump();
    EXPECT_EQ(saved(history), c.saved);
  }
  // A blank title on an unsaved clip leaves it unsaved.
  const std::string other = clip("another", false);
  EXPECT_EQ(value("clip_set_title", {{"id", other}, {"title", " "}}), true);
  EXPECT_FALSE(saved(other));
  take_events();

  // The title is what the list shows and what the search finds.
  EXPECT_EQ(value("clip_set_title", {{"id", other}, {"title", "Findme"}}), true);
  const ordered_json found = value("query_clips", {{"query", {{"search", "Findme"}}}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["title"], "Findme");
}

TEST_F(ClipSetTitleTest, AnUnknownClipIsFalseAndABadIdAnError) {
  EXPECT_EQ(value("clip_set_title", {{"id", id_text(Id::random_v4())}, {"title", "x"}}), false);
  EXPECT_EQ(run("clip_set_title", {{"id", "{zz}"}, {"title", "x"}}), Answer::failure("invalid clip id {zz}"));
  EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace qm::app
