#include "platform/activate/activate_window.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/keyboard_hook/own_input_marker.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kActivateEditor = 6000;
constexpr std::uint32_t kActivateMail = 6100;

class ActivateWindowTest : public ::testing::Test {
 protected:
  ActivateWindowTest() {
    mail_ = windows().create_foreign_window({kActivateMail, 0, "Mail", "Inbox"});
    editor_ = windows().create_foreign_window({kActivateEditor, 0, "Editor", "notes.txt"});
    windows().user_activates(editor_);
    input().press('A');  // the user last typed into the editor
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::SimulatedInput& input() { return desktop_.input(); }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  os::Hwnd mail_ = 0;
  os::Hwnd editor_ = 0;
};

TEST_F(ActivateWindowTest, AMarkedAltTapInOneBatchLetsTheWindowComeToTheFront) {
  EXPECT_FALSE(windows().set_foreground_window(mail_)) << "the system refuses it without the tap";
  activate_window(input(), windows(), mail_);
  EXPECT_EQ(windows().get_foreground_window(), mail_);
  const std::vector<std::pair<std::uint32_t, bool>> expected{
      {os::kVkMenu, false}, {os::kVkUnassignedE8, false}, {os::kVkUnassignedE8, true}, {os::kVkMenu, true}};
  auto sent = input().injected_keys();
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].vk, expected[i].first) << i;
    EXPECT_EQ((sent[i].flags & os::kKeyeventfKeyUp) != 0, expected[i].second) << i;
    EXPECT_EQ(sent[i].extra_info, kOwnInputMarker) << i;
  }
  EXPECT_TRUE(input().reactions().empty()) << "no lone Alt, so no menu opens";
}

TEST_F(ActivateWindowTest, WithAltHeldNothingIsSent) {
  input().key_down(os::kVkLMenu);
  activate_window(input(), windows(), mail_);
  EXPECT_TRUE(input().injected_keys().empty());
  input().key_up(os::kVkLMenu);
}

TEST_F(ActivateWindowTest, ARefusedTapIsOnlyLoggedAndTheWindowIsStillRaised) {
  input().set_injection_limit(0);
  activate_window(input(), windows(), mail_);
  EXPECT_TRUE(log_.has(spdlog::level::debug, "alt tap for activation sent 0 of 4 keys"));
  EXPECT_EQ(windows().enum_windows().front(), mail_) << "raised, though not the foreground";
  EXPECT_EQ(windows().get_foreground_window(), editor_);
}

TEST_F(ActivateWindowTest, TheProgramsOwnHooksLetTheTapPass) {
  WinVHook hook(desktop_.threads(), windows(), input());
  ASSERT_TRUE(hook.win_v_set_wanted(true));
  input().clear_observations();
  activate_window(input(), windows(), mail_);
  std::size_t injected_delivered = 0;
  for (const auto& key : input().delivered()) injected_delivered += key.injected;
  EXPECT_EQ(injected_delivered, 4u);
}

}  // namespace
}  // namespace qm::platform
