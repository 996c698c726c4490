#include "platform/keyboard_hook/win_v_hook.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "platform/keyboard_hook/own_input_marker.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kWinVNotepad = 5120;

class WinVHookTest : public ::testing::Test {
 protected:
  WinVHookTest() {
    notepad_ = desktop_.windows().create_foreign_window({kWinVNotepad, 0, "Notepad", "Untitled - Notepad"});
    desktop_.windows().user_activates(notepad_);
    desktop_.explorer().start();
    hook_.win_v_set_callback(make_hotkey_callback([this](const HotkeyPress& press) {
      std::lock_guard lock(mutex_);
      presses_.push_back({press, current_thread_name()});
      changed_.notify_all();
    }));
  }

  struct Seen {
    HotkeyPress press;
    std::string thread;
  };
  // Waits until the worker made `count` calls (or ten seconds passed).
  std::vector<Seen> presses(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return presses_.size() >= count; });
    return presses_;
  }
  std::size_t press_count() {
    std::lock_guard lock(mutex_);
    return presses_.size();
  }
  bool notepad_got(std::uint32_t vk) {
    for (const os::Msg& m : desktop_.windows().messages_received(notepad_))
      if ((m.message == os::kWmKeyDown || m.message == os::kWmSysKeyDown) && m.wparam == vk) return true;
    return false;
  }
  bool history_opened() {
    for (auto r : input().reactions())
      if (r == os::SystemReaction::kClipboardHistory) return true;
    return false;
  }
  os::SimulatedInput& input() { return desktop_.input(); }
  // The user holds Win, presses V and lets Win go once the program answered.
  void win_v(std::size_t presses_before) {
    input().key_down(os::kVkLWin);
    input().press(os::kVkV);
    presses(presses_before + 1);
    input().key_up(os::kVkLWin);
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  os::Hwnd notepad_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> presses_;
  WinVHook hook_{desktop_.threads(), desktop_.windows(), desktop_.input()};
};

TEST_F(WinVHookTest, WhileTheTakeoverIsOnWinVReachesTheProgramAndNotExplorer) {
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  EXPECT_TRUE(hook_.win_v_state());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Win+V keyboard hook installed on its own thread"));
  win_v(0);
  auto seen = presses(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].press.via_hook);
  EXPECT_EQ(seen[0].thread, kWinVWorkerName);
  EXPECT_FALSE(history_opened());
  EXPECT_FALSE(notepad_got(os::kVkV)) << "the foreground program never sees the V";
  EXPECT_TRUE(input().reactions().empty()) << "the tap of an unassigned key keeps the Start menu shut";
  auto injected = input().injected_keys();
  ASSERT_EQ(injected.size(), 2u);
  EXPECT_EQ(injected[0].vk, os::kVkUnassigned07);
  EXPECT_EQ(injected[1].flags, os::kKeyeventfKeyUp);
  EXPECT_EQ(injected[1].extra_info, kOwnInputMarker);
}

TEST_F(WinVHookTest, WhenTheTakeoverIsOffTheSystemsHistoryOpens) {
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  ASSERT_TRUE(hook_.win_v_set_wanted(false));
  EXPECT_FALSE(hook_.win_v_state());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Win+V keyboard hook removed"));
  EXPECT_EQ(input().installed_hooks(), 0u);
  input().clear_observations();
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
  EXPECT_EQ(press_count(), 0u);
}

TEST_F(WinVHookTest, HoldingWinVSendsOnePressAndALaterVIsANewOne) {
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  input().key_down(os::kVkLWin);
  input().key_down(os::kVkV);
  input().key_repeat(os::kVkV, 5);
  input().key_up(os::kVkV);
  EXPECT_EQ(presses(1).size(), 1u);
  input().press(os::kVkV);
  EXPECT_EQ(presses(2).size(), 2u) << "the key-up ended the first press";
  input().key_down(os::kVkV);
  desktop_.clock().advance(std::chrono::milliseconds(1200));
  input().key_down(os::kVkV);
  EXPECT_EQ(presses(4).size(), 4u) << "a key-down after the repeat wait counts again";
  input().key_up(os::kVkV);
  input().key_up(os::kVkLWin);
  EXPECT_FALSE(notepad_got(os::kVkV));
  EXPECT_FALSE(history_opened());
}

TEST_F(WinVHookTest, OtherModifiersAndTheProgramsOwnInputPass) {
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  for (std::uint32_t modifier : {os::kVkLShift, os::kVkLControl, os::kVkLMenu}) {
    input().press_chord({os::kVkLWin, modifier}, os::kVkV);
    EXPECT_TRUE(notepad_got(os::kVkV)) << modifier;
  }
  const std::vector<os::InputRecord> own{
      os::KeyboardInput{.vk = os::kVkLWin},
      os::KeyboardInput{.vk = os::kVkV, .extra_info = kOwnInputMarker},
      os::KeyboardInput{.vk = os::kVkV, .flags = os::kKeyeventfKeyUp, .extra_info = kOwnInputMarker},
      os::KeyboardInput{.vk = os::kVkLWin, .flags = os::kKeyeventfKeyUp}};
  EXPECT_EQ(input().send_input(own, os::kInputRecordSize), 4u);
  EXPECT_TRUE(history_opened()) << "marked input passes even as Win+V";
  EXPECT_EQ(press_count(), 0u);
}

TEST_F(WinVHookTest, WithoutACallbackWinVIsStillSwallowedAndTheTapSent) {
  hook_.win_v_set_callback(nullptr);
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  input().key_down(os::kVkLWin);
  input().press(os::kVkV);
  for (int i = 0; i < 1000 && input().injected_keys().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  input().key_up(os::kVkLWin);
  EXPECT_EQ(input().injected_keys().size(), 2u);
  EXPECT_FALSE(history_opened());
  EXPECT_FALSE(notepad_got(os::kVkV));
}

TEST_F(WinVHookTest, SuspendingRemovesTheHookAndResumingInstallsAFreshOne) {
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  hook_.win_v_suspend();
  EXPECT_FALSE(hook_.win_v_state());
  EXPECT_EQ(input().installed_hooks(), 0u);
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
  hook_.win_v_resume();
  EXPECT_TRUE(hook_.win_v_state());
  win_v(0);
  EXPECT_EQ(presses(1).size(), 1u) << "the callback survives the reinstallation";
}

TEST_F(WinVHookTest, AfterAFailedInstallWinVReachesExplorerAgain) {
  input().set_hook_failure(os::kErrorAccessDenied);
  EXPECT_FALSE(hook_.win_v_set_wanted(true));
  EXPECT_FALSE(hook_.win_v_state());
  EXPECT_TRUE(log_.contains("SetWindowsHookExW failed: "));
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
  input().set_hook_failure(std::nullopt);
  desktop_.threads().set_creation_failure("out of threads");
  EXPECT_FALSE(hook_.win_v_set_wanted(true));
  EXPECT_TRUE(log_.contains("Win+V hook has no thread to live on: "));
  desktop_.threads().set_creation_failure(std::nullopt);
  EXPECT_TRUE(hook_.win_v_set_wanted(true)) << "the next apply tries again";
}

TEST_F(WinVHookTest, TheHookRemovedFromItsOwnWorkerDoesNotJoinThatThread) {
  hook_.win_v_set_callback(make_hotkey_callback([this](const HotkeyPress&) {
    EXPECT_TRUE(hook_.win_v_set_wanted(false));
    std::lock_guard lock(mutex_);
    presses_.push_back({{}, current_thread_name()});
    changed_.notify_all();
  }));
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  win_v(0);
  EXPECT_FALSE(hook_.win_v_state());
  EXPECT_EQ(input().installed_hooks(), 0u);
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
}

TEST_F(WinVHookTest, TheHookRemovedOnItsOwnThreadDoesNotJoinThatThread) {
  ASSERT_TRUE(hook_.win_v_set_wanted(true));
  const auto threads = input().hook_threads();
  ASSERT_EQ(threads.size(), 1u);
  const std::uint32_t hook_thread = threads[0];
  auto removed = desktop_.windows().system_call(hook_thread, [this] {
    return std::int64_t{hook_.win_v_set_wanted(false) ? 1 : 0};
  }, std::chrono::seconds(10));
  ASSERT_EQ(removed, 1);
  EXPECT_FALSE(hook_.win_v_state());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Win+V keyboard hook removed"));
  EXPECT_TRUE(desktop_.windows().wait_for_thread_exit(hook_thread)) << "the thread ends by itself";
  input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(history_opened());
}

}  // namespace
}  // namespace qm::platform
