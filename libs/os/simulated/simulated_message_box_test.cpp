#include "os/simulated/simulated_message_box.h"

#include <gtest/gtest.h>

namespace qm::os {
namespace {

TEST(SimulatedMessageBoxTest, AScriptedAnswerWinsThenTheScreenThenClosing) {
  struct Case {
    const char* what;
    std::optional<int> scripted;
    bool screen;
    int screen_answer;
    int expected;
    bool screen_asked;
  };
  const Case cases[] = {
      {"no screen: the box is closed", std::nullopt, false, 0, kIdNo, false},
      {"the person at the screen answers", std::nullopt, true, kIdYes, kIdYes, true},
      {"the screen could not show it", std::nullopt, true, 0, kIdNo, true},
      {"a test's script wins over the screen", kIdYes, true, kIdNo, kIdYes, false},
  };
  for (const Case& c : cases) {
    SimulatedMessageBox box;
    bool asked = false;
    if (c.scripted) box.answer_next(*c.scripted);
    if (c.screen) {
      box.show_on_screen([&](std::string_view text, std::string_view caption, std::uint32_t type) {
        asked = true;
        EXPECT_EQ(text, "text");
        EXPECT_EQ(caption, "caption");
        EXPECT_EQ(type, kMbYesNo | kMbIconError);
        return c.screen_answer;
      });
    }
    EXPECT_EQ(box.message_box(0, "text", "caption", kMbYesNo | kMbIconError), c.expected) << c.what;
    EXPECT_EQ(asked, c.screen_asked) << c.what;
    ASSERT_EQ(box.shown().size(), 1u) << c.what;
    EXPECT_EQ(box.shown()[0].answer, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace qm::os
