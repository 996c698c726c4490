#include "platform/error_box/error_box.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_message_box.h"

namespace qm::platform {
namespace {

TEST(ErrorBox, OnlyYesAnswersTrue) {
  struct Case {
    const char* what;
    std::optional<int> answer;  // none: the user closes the box
    bool want;
  } cases[] = {
      {"yes", os::kIdYes, true},
      {"no", os::kIdNo, false},
      {"closed", std::nullopt, false},
      {"the system refused to show it", 0, false},
  };
  for (const auto& c : cases) {
    os::Desktop desktop;
    if (c.answer) desktop.message_box().answer_next(*c.answer);
    EXPECT_EQ(ask_error_box(desktop.message_box(), "Quillmere", "The log folder could not be created. Open it?"), c.want)
        << c.what;
    auto shown = desktop.message_box().shown();
    ASSERT_EQ(shown.size(), 1u) << c.what;
    EXPECT_EQ(shown[0].owner, 0u) << "no owner window";
    EXPECT_EQ(shown[0].caption, "Quillmere");
    EXPECT_EQ(shown[0].text, "The log folder could not be created. Open it?");
    EXPECT_EQ(shown[0].type, 0x11014u);
  }
}

TEST(ErrorBox, EmptyMessageShowsTheCaptionAndButtonsOnly) {
  os::Desktop desktop;
  desktop.message_box().answer_next(os::kIdYes);
  EXPECT_TRUE(ask_error_box(desktop.message_box(), "Quillmere", ""));
  auto shown = desktop.message_box().shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "");
  EXPECT_EQ(shown[0].caption, "Quillmere");
}

}  // namespace
}  // namespace qm::platform
