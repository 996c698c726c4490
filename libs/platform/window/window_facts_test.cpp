#include "platform/window/window_facts.h"

#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/window/foreground_watch.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class WindowFactsTest : public ::testing::Test {
 protected:
  os::Hwnd open(std::uint32_t process, std::string class_name, std::string title = {}, os::Hwnd parent = 0) {
    std::uint32_t thread = parent ? windows().get_window_thread_process_id(parent).thread_id : 0;
    return windows().create_foreign_window({.process_id = process,
                                            .thread_id = thread,
                                            .class_name = std::move(class_name),
                                            .title = std::move(title),
                                            .style = parent ? os::kWsChild | os::kWsVisible : 0x10CF0000u,
                                            .parent = parent});
  }
  std::uint32_t start(std::uint32_t integrity, bool accessible = true) {
    os::ProgramStart program;
    program.image_path = R"(C:\Program Files\App\app.exe)";
    program.integrity = integrity;
    program.accessible = accessible;
    return desktop_.processes().start_program(program);
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  WindowFacts facts_{desktop_.windows(), desktop_.processes()};
};

TEST_F(WindowFactsTest, TitlesOfWindowsThatExist) {
  os::Hwnd mail = open(start(os::kIntegrityMedium), "Mail", "Inbox – Mail");
  EXPECT_EQ(facts_.window_title(mail), "Inbox – Mail");
  EXPECT_EQ(facts_.window_title(open(start(os::kIntegrityMedium), "Untitled")), "");
  EXPECT_EQ(facts_.window_title(0), "");
  windows().destroy_foreign_window(mail);
  EXPECT_EQ(facts_.window_title(mail), "");
}

TEST_F(WindowFactsTest, ShellWindowsAreKnownByClassOrByTheirFolderView) {
  const std::uint32_t explorer = start(os::kIntegrityMedium);
  struct Row {
    const char* class_name;
    bool taskbar_or_desktop;
    std::optional<bool> explorer;  // explorer_window finds it
  };
  const Row rows[] = {
      {"Shell_TrayWnd", true, false}, {"Shell_SecondaryTrayWnd", true, false}, {"Progman", true, true},
      {"WorkerW", true, true},        {"CabinetWClass", false, true},         {"ExploreWClass", false, true},
      {"Notepad", false, false},
  };
  for (const Row& row : rows) {
    os::Hwnd w = open(explorer, row.class_name);
    EXPECT_EQ(facts_.is_taskbar_or_desktop_window(w), row.taskbar_or_desktop) << row.class_name;
    EXPECT_EQ(explorer_window(windows(), w).has_value(), row.explorer) << row.class_name;
  }
  os::Hwnd folder = open(explorer, "CabinetWClass");
  EXPECT_FALSE(facts_.is_shell_or_folder_window(folder));
  os::Hwnd tab = open(explorer, "ShellTabWindowClass", "", folder);
  open(explorer, "SHELLDLL_DefView", "", tab);
  EXPECT_TRUE(facts_.is_shell_or_folder_window(folder)) << "a folder view among the descendants";
  EXPECT_TRUE(facts_.is_shell_or_folder_window(open(explorer, "Shell_TrayWnd")));
  EXPECT_FALSE(facts_.is_shell_or_folder_window(0));
  EXPECT_FALSE(explorer_window(windows(), std::nullopt));
}

TEST_F(WindowFactsTest, ElevationIsAssumedWhenItCannotBeRead) {
  struct Row {
    const char* name;
    std::uint32_t integrity;
    bool accessible;
    bool elevated;
  };
  const Row rows[] = {
      {"medium", os::kIntegrityMedium, true, false},
      {"high", os::kIntegrityHigh, true, true},
      {"system", os::kIntegritySystem, true, true},
      {"cannot be opened", os::kIntegrityMedium, false, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(facts_.window_process_elevated(open(start(row.integrity, row.accessible), "App")), row.elevated)
        << row.name;
  os::Hwnd vanished = open(start(os::kIntegrityMedium), "App");
  windows().destroy_foreign_window(vanished);
  EXPECT_TRUE(facts_.window_process_elevated(vanished));
  EXPECT_TRUE(facts_.window_process_elevated(0));
  EXPECT_EQ(desktop_.processes().open_handles(), 0u);
}

TEST_F(WindowFactsTest, ForegroundAndFocusForTheLog) {
  EXPECT_EQ(facts_.foreground_and_focus(), "foreground=0x0 [], focus=0x0 []");
  os::Hwnd notepad = open(start(os::kIntegrityMedium), "Notepad");
  windows().user_activates(notepad);
  EXPECT_EQ(facts_.foreground_and_focus(), fmt::format("foreground={:#x} [Notepad], focus=0x0 []", notepad));
}

TEST_F(WindowFactsTest, TheForegroundWatchReportsExplorerWindowsAndOthers) {
  std::mutex mutex;
  std::vector<std::optional<std::uint64_t>> first, second;
  auto record = [&](auto& into) {
    return std::make_shared<const ForegroundCallback>([&](std::optional<std::uint64_t> w) {
      std::lock_guard lock(mutex);
      into.push_back(w);
    });
  };
  auto second_callback = record(second);
  // The first callback replaces itself while it runs: its own call finishes, the next event
  // goes to the new one.
  set_foreground_callback(std::make_shared<const ForegroundCallback>([&](std::optional<std::uint64_t> w) {
    set_foreground_callback(second_callback);
    std::lock_guard lock(mutex);
    first.push_back(w);
  }));
  auto thread = spawn_message_thread(desktop_.threads(), windows(), "quillmere-message-thread", false);
  ASSERT_TRUE(thread);
  EXPECT_NE(install_foreground_hook(*thread, desktop_.win_events(), windows()), 0u);
  const std::uint32_t explorer = start(os::kIntegrityMedium);
  os::Hwnd folder = open(explorer, "CabinetWClass");
  os::Hwnd notepad = open(start(os::kIntegrityMedium), "Notepad");
  windows().user_activates(folder);
  windows().user_activates(notepad);
  ASSERT_TRUE(windows().wait_until_idle());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(first, (std::vector<std::optional<std::uint64_t>>{folder}));
    EXPECT_EQ(second, (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
  }
  set_foreground_callback(nullptr);
  desktop_.win_events().set_hook_failure(8);
  EXPECT_EQ(install_foreground_hook(*thread, desktop_.win_events(), windows()), 0u) << "no watch";
}

}  // namespace
}  // namespace qm::platform
