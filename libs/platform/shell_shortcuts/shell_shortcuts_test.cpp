#include "platform/shell_shortcuts/shell_shortcuts.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/registry.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/virtual_keys.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class ShellShortcutsTest : public ::testing::Test {
 protected:
  ShellShortcuts shortcuts() {
    return ShellShortcuts({desktop_.registry(), desktop_.windows(), desktop_.processes(), desktop_.machine(),
                           desktop_.clock()});
  }
  void set_letters(std::optional<std::string> letters) {
    if (!letters) return desktop_.registry().delete_value(os::kHkeyCurrentUser, kExplorerKey, "DisabledHotkeys");
    desktop_.registry().set_string(os::kHkeyCurrentUser, kExplorerKey, "DisabledHotkeys", *letters);
  }
  std::optional<std::string> letters() {
    auto value = desktop_.registry().value(os::kHkeyCurrentUser, kExplorerKey, "DisabledHotkeys");
    if (!value) return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
      char16_t unit = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
      if (!unit) break;
      text.push_back(unit);
    }
    return utf8_from_utf16(text);
  }
  void set_marker(std::optional<std::uint32_t> marker) {
    if (!marker) return desktop_.registry().delete_value(os::kHkeyCurrentUser, kWinVMarkerKey, "ReleasedWinV");
    desktop_.registry().set_dword(os::kHkeyCurrentUser, kWinVMarkerKey, "ReleasedWinV", *marker);
  }
  bool marker() { return desktop_.registry().value(os::kHkeyCurrentUser, kWinVMarkerKey, "ReleasedWinV").has_value(); }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
};

TEST_F(ShellShortcutsTest, TakingAndReleasingTouchOnlyTheProgramsV) {
  struct Row {
    const char* what;
    std::optional<std::string> letters;
    std::optional<std::uint32_t> marker;
    bool take;  // else release
    bool changed;
    std::optional<std::string> letters_after;
    bool marker_after;
  };
  const std::vector<Row> rows{
      {"take beside another letter", "X", std::nullopt, true, true, "XV", true},
      {"release it again", "XV", 1, false, true, "X", false},
      {"take with nothing there", std::nullopt, std::nullopt, true, true, "V", true},
      {"the user's own V is not taken", "V", std::nullopt, true, false, "V", false},
      {"nor released", "V", std::nullopt, false, false, "V", false},
      {"every V of ours goes", "VXV", 1, false, true, "X", false},
      {"the last letter deletes the value", "V", 1, false, true, std::nullopt, false},
      {"a lowercase v does not count", "v", std::nullopt, true, true, "vV", true},
      {"a marker of 0 is no marker", "XV", 0, false, false, "XV", true},
      {"a marker without a V only goes", "X", 1, false, false, "X", false},
  };
  for (const Row& row : rows) {
    set_letters(row.letters);
    set_marker(row.marker);
    auto changed = row.take ? shortcuts().shortcuts_take_win_v() : shortcuts().shortcuts_release_win_v();
    ASSERT_TRUE(changed) << row.what;
    EXPECT_EQ(*changed, row.changed) << row.what;
    EXPECT_EQ(letters(), row.letters_after) << row.what;
    EXPECT_EQ(marker(), row.marker_after) << row.what;
    EXPECT_EQ(shortcuts().shortcuts_win_v_taken(), row.letters_after && row.letters_after->find('V') != std::string::npos)
        << row.what;
  }
}

TEST_F(ShellShortcutsTest, AfterTheRestartExplorerLeavesWinVToTheProgram) {
  desktop_.explorer().start();
  ASSERT_TRUE(shortcuts().shortcuts_take_win_v());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Explorer told to leave Win+V alone from its next start"));
  EXPECT_TRUE(desktop_.explorer().holds_win_v()) << "Explorer reads the value only when it starts";
  ASSERT_TRUE(shortcuts().restart_explorer());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Explorer restarted"));
  EXPECT_FALSE(desktop_.explorer().holds_win_v());
  EXPECT_TRUE(desktop_.processes().create_calls().empty()) << "Windows brought it back by itself";
  desktop_.input().press_chord({os::kVkLWin}, os::kVkV);
  EXPECT_TRUE(desktop_.input().reactions().empty());

  ASSERT_TRUE(shortcuts().shortcuts_release_win_v());
  ASSERT_TRUE(shortcuts().restart_explorer());
  EXPECT_TRUE(desktop_.explorer().holds_win_v());
}

TEST_F(ShellShortcutsTest, ExplorerIsStartedFromTheWindowsFolderTheSystemReportsNotFromAnEnvironmentVariable) {
  desktop_.explorer().start();
  desktop_.explorer().set_restarts_by_itself(false);
  desktop_.processes().set_breakaway_refused(true);
  ::setenv("SystemRoot", "D:\\Planted", 1);
  ::setenv("windir", "D:\\Planted", 1);
  auto restarted = shortcuts().restart_explorer();
  ::unsetenv("SystemRoot");
  ::unsetenv("windir");
  ASSERT_TRUE(restarted) << platform_error_text(restarted.error());
  EXPECT_TRUE(log_.has(spdlog::level::info, "Windows did not bring Explorer back by itself, starting it"));
  auto calls = desktop_.processes().create_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].application, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(calls[0].creation_flags, os::kCreateBreakawayFromJob);
  EXPECT_EQ(calls[1].creation_flags, 0u) << "refused to break away, it starts inside the job";
  EXPECT_TRUE(desktop_.explorer().running());
  EXPECT_EQ(desktop_.processes().open_handles(), 0u) << "every handle was closed";
}

TEST_F(ShellShortcutsTest, AShellThatCannotBeStartedIsReported) {
  desktop_.explorer().set_restarts_by_itself(false);
  desktop_.processes().set_start_failure(os::kErrorAccessDenied);
  const auto waited_from = desktop_.clock().steady_now();
  auto restarted = shortcuts().restart_explorer();
  ASSERT_FALSE(restarted);
  EXPECT_EQ(platform_error_text(restarted.error()), "Explorer could not be started: " + os::system_error_text(5));
  EXPECT_EQ(desktop_.processes().create_calls().size(), 2u) << "once more without breaking away";
  EXPECT_GE(desktop_.clock().steady_now() - waited_from, std::chrono::seconds(6))
      << "with no shell running it still waits for one first";
}

}  // namespace
}  // namespace qm::platform
