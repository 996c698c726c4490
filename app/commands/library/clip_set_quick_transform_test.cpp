#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipSetQuickTransformTest : public StoreCommandTest {
 protected:
  ordered_json set(const std::string& id, const ordered_json& transform) {
    return value("clip_set_quick_transform", {{"id", id}, {"transform", transform}});
  }
  std::int64_t has_transform(const std::string& id) {
    return integer("SELECT quick_transform IS NOT NULL FROM clips WHERE id = ?", id);
  }
};

TEST_F(ClipSetQuickTransformTest, ATransformMustTakeTheClipsKind) {
  const std::string text = clip("text");
  const std::string picture = captured(R"({"width":1,"height":1})", ClipKind::Image);
  const std::string files = captured(R"(["C:\\a.txt"])", ClipKind::Files);
  ASSERT_EQ(value("clips_set_saved", {{"ids", {picture, files}}, {"saved", true}}), 2);
  take_events();
  struct Case {
    std::string clip;
    const char* transform;
    bool answer;
  };
  const Case cases[] = {
      {text, "upper", true},     {text, "ocrText", false},     {text, "pathsName", false}, {text, "newGuid", false},
      {picture, "qrRead", true}, {picture, "upper", false},    {picture, "newGuid", false},
      {files, "pathsQuoted", true}, {files, "sha256", false}, {files, "newGuid", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set(c.clip, c.transform), c.answer) << c.transform;
    EXPECT_EQ(take_events(), c.answer ? std::vector<std::string>{"clips:changed"} : std::vector<std::string>{});
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM clips WHERE id = ? AND quick_transform = 'upper'", text), 1);
  // The same again is a write; null clears, also when none was set.
  EXPECT_EQ(set(text, "upper"), true);
  EXPECT_EQ(set(text, nullptr), true);
  EXPECT_EQ(has_transform(text), 0);
  EXPECT_EQ(value("clip_set_quick_transform", {{"id", text}}), true);
}

TEST_F(ClipSetQuickTransformTest, OnlySavedClipsKeepOne) {
  const std::string history = clip("history", false);
  EXPECT_EQ(set(history, "upper"), false);
  EXPECT_EQ(set(history, nullptr), false);
  EXPECT_EQ(set(id_text(Id::random_v4()), "upper"), false);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(has_transform(history), 0);
}

TEST_F(ClipSetQuickTransformTest, ANameThatIsNoTransformIsAnArgumentError) {
  const std::string text = clip("text");
  const std::string arg = "invalid args `transform` for command `clip_set_quick_transform`: ";
  EXPECT_EQ(run("clip_set_quick_transform", {{"id", text}, {"transform", "Upper"}}).text.rfind(
                arg + "unknown variant `Upper`, expected one of `base64Encode`", 0),
            0u);
  EXPECT_EQ(run("clip_set_quick_transform", {{"id", text}, {"transform", 3}}),
            Answer::failure(arg + "invalid type: integer `3`, expected a string"));
  EXPECT_EQ(run("clip_set_quick_transform", {{"id", "nope"}, {"transform", "upper"}}),
            Answer::failure("invalid clip id nope"));
  EXPECT_EQ(has_transform(text), 0);
}

}  // namespace
}  // namespace qm::app
