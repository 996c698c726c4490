#include "os/simulated/simulated_tray.h"

#include <gtest/gtest.h>

#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

constexpr std::uint32_t kCallback = kWmApp + 7;

// One window of the test's thread with an icon in the tray; what reaches the window is read back
// from its queue.
class SimulatedTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.windows().register_class({"Test.Tray", 0, [this](Hwnd h, std::uint32_t m, std::uint64_t w,
                                                                          std::int64_t l) {
      return desktop_.windows().def_window_proc(h, m, w, l);
    }}));
    window_ = *desktop_.windows().create_window({0, "Test.Tray", "", 0, 0, 0, 0, 0, kHwndMessage});
  }
  std::vector<Msg> drained() {
    std::vector<Msg> out;
    Msg msg;
    while (desktop_.windows().peek_message(msg, window_, 0, 0, kPmRemove)) out.push_back(msg);
    return out;
  }

  testing::TempEnv env_;
  Desktop desktop_;
  SimulatedTray tray_{desktop_.windows()};
  Hwnd window_ = 0;
};

TEST_F(SimulatedTrayTest, AnIconIsKeptByWindowAndIdWithItsTipImageAndPlace) {
  ASSERT_TRUE(tray_.add_icon({window_, 1, kCallback, "Quillmere", 0x10}));
  EXPECT_FALSE(tray_.add_icon({window_, 1, kCallback, "again", 0x11})) << "an icon that is there is not added twice";
  EXPECT_TRUE(tray_.add_icon({window_, 2, kCallback, "second", 0}));
  EXPECT_EQ(tray_.icon_rect(window_, 1), (Rect{1800, 1045, 1824, 1075}));
  ASSERT_TRUE(tray_.modify_icon({window_, 1, kCallback, "Quillmere", 0x20}));
  EXPECT_EQ(tray_.icon(window_, 1)->image, 0x20u);
  EXPECT_FALSE(tray_.modify_icon({window_, 9, kCallback, "", 0}));
  ASSERT_TRUE(tray_.move_icon(window_, 1, std::nullopt));
  EXPECT_EQ(tray_.icon_rect(window_, 1), std::nullopt) << "in the overflow";
  EXPECT_TRUE(tray_.delete_icon(window_, 2));
  EXPECT_FALSE(tray_.delete_icon(window_, 2));
  EXPECT_EQ(tray_.icon_count(), 1u);
}

TEST_F(SimulatedTrayTest, ClicksComeAsTheCallbackMessageAndMenusAnswerTheScriptedChoice) {
  ASSERT_TRUE(tray_.add_icon({window_, 1, kCallback, "Quillmere", 0}));
  ASSERT_TRUE(tray_.click(window_, 1, kWmLButtonUp));
  EXPECT_FALSE(tray_.click(window_, 5, kWmLButtonUp));
  const std::vector<Msg> got = drained();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, kCallback);
  EXPECT_EQ(got[0].wparam, 1u);
  EXPECT_EQ(got[0].lparam, static_cast<std::int64_t>(kWmLButtonUp));

  tray_.choose_in_menu(3);
  const std::vector<MenuCommand> menu = {{1, "Open"}, {0, ""}, {3, "Exit"}};
  EXPECT_EQ(tray_.track_popup_menu(window_, menu), 3u);
  EXPECT_EQ(tray_.track_popup_menu(window_, menu), 0u) << "nothing scripted: the menu closes unchosen";
  EXPECT_EQ(tray_.last_menu(), menu);
}

TEST_F(SimulatedTrayTest, WithoutTheTaskbarNothingIsAddedAndItsReturnTellsEveryWindowThatTried) {
  tray_.set_taskbar(false);
  EXPECT_FALSE(tray_.add_icon({window_, 1, kCallback, "Quillmere", 0}));
  EXPECT_TRUE(drained().empty());
  tray_.set_taskbar(true);
  std::vector<Msg> got = drained();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, tray_.taskbar_created_message());
  ASSERT_TRUE(tray_.add_icon({window_, 1, kCallback, "Quillmere", 0}));

  tray_.set_taskbar(false);  // Explorer ends: its icons go with it
  EXPECT_EQ(tray_.icon_count(), 0u);
  tray_.set_taskbar(true);
  EXPECT_EQ(drained().size(), 1u);
}

}  // namespace
}  // namespace qm::os
