#include "platform/window/explorer_watch.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class ExplorerWatchTest : public ::testing::Test {
 protected:
  ExplorerWatch::Handler record() {
    return [this](std::optional<std::uint64_t> window) {
      std::lock_guard lock(mutex_);
      seen_.push_back(window);
    };
  }
  std::vector<std::optional<std::uint64_t>> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  os::Hwnd window(std::uint32_t pid, const char* class_name) {
    return desktop_.windows().create_foreign_window({pid, 0, class_name, "window"});
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ExplorerWatchSystem system_{desktop_.threads(), desktop_.windows(), desktop_.win_events()};
  std::mutex mutex_;
  std::vector<std::optional<std::uint64_t>> seen_;
};

TEST_F(ExplorerWatchTest, TheWindowInFrontAtTheStartAndEveryChangeReachTheHandlerUntilTheWatchGoes) {
  const os::Hwnd folder = window(7100, "CabinetWClass");
  const os::Hwnd editor = window(7101, "Editor");
  const os::Hwnd desktop_window = window(7102, "Progman");
  desktop_.windows().user_activates(folder);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());

  auto watch = ExplorerWatch::start(system_, record());
  ASSERT_TRUE(watch) << platform_error_text(watch.error());
  EXPECT_EQ(seen(), (std::vector<std::optional<std::uint64_t>>{folder})) << "the folder in front counts at once";

  desktop_.windows().user_activates(editor);
  desktop_.windows().user_activates(desktop_window);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  EXPECT_EQ(seen(), (std::vector<std::optional<std::uint64_t>>{folder, std::nullopt, desktop_window}));

  watch->reset();
  desktop_.windows().user_activates(folder);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  EXPECT_EQ(seen().size(), 3u) << "nothing after the watch went";
}

TEST_F(ExplorerWatchTest, AStartWithoutThreadOrHookFailsAndLeavesNothingRunning) {
  desktop_.threads().set_creation_failure("Not enough memory resources are available");
  EXPECT_FALSE(ExplorerWatch::start(system_, record()));
  desktop_.threads().set_creation_failure(std::nullopt);

  desktop_.win_events().set_hook_failure(1426);  // ERROR_HOOK_NEEDS_HMOD, any refusal will do
  auto watch = ExplorerWatch::start(system_, record());
  ASSERT_FALSE(watch);
  EXPECT_EQ(platform_error_text(watch.error()), "SetWinEventHook: Win32 error 0x80070592");
  desktop_.win_events().set_hook_failure(std::nullopt);
  EXPECT_TRUE(seen().empty());
  EXPECT_TRUE(ExplorerWatch::start(system_, record())) << "a later start works";
}

}  // namespace
}  // namespace qm::platform
