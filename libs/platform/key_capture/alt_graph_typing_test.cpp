#include "platform/key_capture/alt_graph_typing.h"

#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/virtual_keys.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using Typing = LayoutTyping::Kind;
const LayoutTyping kTypesNothing{};
LayoutTyping types_text(std::string t) { return {Typing::kText, std::move(t)}; }

class AltGraphTypingTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  os::Desktop desktop_;
  AltGraphTyping typing_{desktop_.input()};
};

TEST_F(AltGraphTypingTest, EachInstalledLayoutSaysWhatAltGrWithTheKeyTypes) {
  desktop_.input().set_installed_layouts({os::kLayoutUsEnglish, os::kLayoutGerman, 0x04110411});
  struct Row {
    std::string key;
    bool shift;
    std::vector<LayoutTyping> findings;  // US, German, a layout the system has no table for
  };
  const std::vector<Row> rows{
      {"E", false, {kTypesNothing, types_text("\xE2\x82\xAC"), kTypesNothing}},
      {"e", false, {kTypesNothing, types_text("\xE2\x82\xAC"), kTypesNothing}},
      {"Q", false, {kTypesNothing, types_text("@"), kTypesNothing}},
      {"Q", true, {kTypesNothing, types_text("@"), kTypesNothing}},
      {"M", false, {kTypesNothing, types_text("\xC2\xB5"), kTypesNothing}},
      {"K", false, {kTypesNothing, kTypesNothing, kTypesNothing}},
      {"F5", false, {kTypesNothing, kTypesNothing, kTypesNothing}},
      {"Space", false, {kTypesNothing, kTypesNothing, kTypesNothing}},
  };
  for (const Row& row : rows) EXPECT_EQ(typing_.typing(row.key, row.shift), row.findings) << row.key;
}

TEST_F(AltGraphTypingTest, CapsLockOnNowChangesNothing) {
  desktop_.input().set_installed_layouts({os::kLayoutGerman});
  desktop_.input().press(os::kVkCapital);
  EXPECT_EQ(typing_.typing("E", false), (std::vector{types_text("\xE2\x82\xAC")}));
  EXPECT_EQ(typing_.typing("K", false), (std::vector{kTypesNothing}));
}

TEST_F(AltGraphTypingTest, NoAnswerForAKeyWithoutCodeOrASystemWithoutLayouts) {
  EXPECT_EQ(typing_.typing("NoSuchKey", false), std::nullopt);
  EXPECT_EQ(typing_.typing("", false), std::nullopt);
  EXPECT_EQ(typing_.typing(std::string("E\0", 2), false), std::nullopt);
  desktop_.input().set_installed_layouts({});
  EXPECT_EQ(typing_.typing("E", false), std::nullopt);
}

TEST_F(AltGraphTypingTest, ALayoutGivenToTheDesktopOrAThreadIsInstalledOnce) {
  EXPECT_EQ(desktop_.input().get_keyboard_layout_list(), (std::vector<std::uint64_t>{os::kLayoutUsEnglish}));
  desktop_.input().set_thread_layout(42, os::kLayoutGerman);
  desktop_.input().set_default_layout(os::kLayoutGerman);
  desktop_.input().set_default_layout(os::kLayoutUsEnglish);
  EXPECT_EQ(desktop_.input().get_keyboard_layout_list(),
            (std::vector<std::uint64_t>{os::kLayoutUsEnglish, os::kLayoutGerman}));
  EXPECT_EQ(typing_.typing("E", false), (std::vector{kTypesNothing, types_text("\xE2\x82\xAC")}));
}

}  // namespace
}  // namespace qm::platform
