#include "app/startup/uninstall_cleanup.h"

#include <fstream>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "platform/registry/registry_access.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using platform::ClipboardHistorySwitch;

// Where the program left the user's system before the uninstaller ran it.
struct StartingState {
  const char* name;
  bool took_win_v = false;
  bool explorer_restarted_since = false;  // Explorer started after the take: it lets Win+V be
  bool autostart_on = false;
  bool browser_registered = false;
  bool switched_off_history = false;
  bool user_switched_history_on_again = false;
  bool run_key_locked = false;
  bool browser_key_locked = false;
  int exit_code = 0;
};

class UninstallCleanupTest : public ::testing::TestWithParam<StartingState> {
 protected:
  std::string host_key(std::string_view base) const {
    return std::string(base) + "\\" + std::string(platform::kNativeHostName);
  }
  std::filesystem::path manifest() const {
    return env_.data_dir() / "browser" / (std::string(platform::kNativeHostName) + ".json");
  }
  platform::ShellShortcuts shortcuts() {
    return platform::ShellShortcuts({desktop_.registry(), desktop_.windows(), desktop_.processes(),
                                     desktop_.machine(), desktop_.clock()});
  }
  void arrange(const StartingState& s) {
    auto& registry = desktop_.registry();
    desktop_.explorer().start();
    if (s.took_win_v) {
      ASSERT_EQ(shortcuts().shortcuts_take_win_v(), true);
      if (s.explorer_restarted_since) {
        ASSERT_TRUE(shortcuts().restart_explorer());
      }
    }
    if (s.autostart_on) {
      ASSERT_TRUE(platform::AutostartEntry(registry, desktop_.processes(), places().desktop_autostart).autostart_set(true));
      ASSERT_TRUE(std::filesystem::exists(places().desktop_autostart->file()));
    }
    if (s.browser_registered) {
      for (std::string_view base : platform::kNativeHostBases) registry.create_key(os::kHkeyCurrentUser, host_key(base));
      std::filesystem::create_directories(manifest().parent_path());
      std::ofstream(manifest()) << "{}";
    }
    const ClipboardHistorySwitch history(registry);
    if (s.switched_off_history) {
      ASSERT_TRUE(history.set_clipboard_history_enabled(true));
      ASSERT_EQ(history.switch_off_clipboard_history(), true);
      if (s.user_switched_history_on_again) {
        ASSERT_TRUE(history.set_clipboard_history_enabled(true));
      }
    }
    if (s.run_key_locked) registry.deny_access(os::kHkeyCurrentUser, platform::kRunKey);
    if (s.browser_key_locked)
      registry.deny_access(os::kHkeyCurrentUser, host_key(platform::kNativeHostBases[0]));
  }
  UninstallPlaces places() const { return {env_.data_dir(), platform::XdgAutostart(env_.local_app_data() / "autostart")}; }
  bool marker(const char* name) {
    return desktop_.registry().value(os::kHkeyCurrentUser, "Software\\Quillmere", name).has_value();
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_P(UninstallCleanupTest, UndoesEveryChangeAndAnswersTheExitCode) {
  const StartingState& s = GetParam();
  arrange(s);
  auto& registry = desktop_.registry();
  const ClipboardHistorySwitch history(registry);

  EXPECT_EQ(uninstall_cleanup(desktop_, places()), s.exit_code);

  // Every step ran, whatever an earlier one reported.
  EXPECT_FALSE(marker("ReleasedWinV"));
  EXPECT_FALSE(shortcuts().shortcuts_win_v_taken());
  EXPECT_FALSE(marker("SwitchedOffClipboardHistory"));
  if (s.switched_off_history) {
    EXPECT_TRUE(history.clipboard_history_state().enabled);
  }
  if (!s.run_key_locked) {
    EXPECT_FALSE(registry.value(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName));
  }
  EXPECT_FALSE(std::filesystem::exists(places().desktop_autostart->file()));
  EXPECT_FALSE(std::filesystem::exists(manifest()));
  for (std::size_t i = s.browser_key_locked ? 1 : 0; i < platform::kNativeHostBases.size(); ++i)
    EXPECT_FALSE(registry.key_exists(os::kHkeyCurrentUser, host_key(platform::kNativeHostBases[i])));
  // The probe's registration never outlives the road.
  if (!desktop_.explorer().holds_win_v()) {
    EXPECT_TRUE(desktop_.input().register_hot_key(0, kWinVProbeId, os::kModWinKey, os::kVkV));
    EXPECT_TRUE(desktop_.input().unregister_hot_key(0, kWinVProbeId));
  }
  EXPECT_FALSE(std::filesystem::exists(env_.data_dir() / "logs"));

  // A second run finds no markers: nothing handed back, no probe.
  if (!s.run_key_locked && !s.browser_key_locked) {
    EXPECT_EQ(uninstall_cleanup(desktop_, places()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartingStates, UninstallCleanupTest,
    ::testing::Values(
        StartingState{.name = "NothingChanged", .exit_code = 0},
        StartingState{.name = "EverythingChangedExplorerStillHoldsWinV",
                      .took_win_v = true,
                      .autostart_on = true,
                      .browser_registered = true,
                      .switched_off_history = true,
                      .exit_code = 0},
        StartingState{.name = "WinVHandedBackWhileExplorerLeavesItFree",
                      .took_win_v = true,
                      .explorer_restarted_since = true,
                      .autostart_on = true,
                      .exit_code = 2},
        StartingState{.name = "HistorySwitchedOnAgainByTheUser",
                      .switched_off_history = true,
                      .user_switched_history_on_again = true,
                      .exit_code = 0},
        StartingState{.name = "RunKeyLocked", .autostart_on = true, .switched_off_history = true,
                      .run_key_locked = true, .exit_code = 1},
        StartingState{.name = "BrowserKeyLockedAndWinVFree",
                      .took_win_v = true,
                      .explorer_restarted_since = true,
                      .browser_registered = true,
                      .switched_off_history = true,
                      .browser_key_locked = true,
                      .exit_code = 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UninstallCleanupWithoutDataFolderTest, TheBrowsersKeysStillGoAndTheStepCountsAsFailed) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  const std::string key =
      std::string(platform::kNativeHostBases[1]) + "\\" + std::string(platform::kNativeHostName);
  desktop.registry().create_key(os::kHkeyCurrentUser, key);
  EXPECT_EQ(uninstall_cleanup(desktop, {}), 1);
  EXPECT_FALSE(desktop.registry().key_exists(os::kHkeyCurrentUser, key));
}

}  // namespace
}  // namespace qm::app
