#include "platform/window/foreground_watch.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "platform/message_thread/message_thread.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kWatchedMail = 6400;
constexpr std::uint32_t kWatchedEditor = 6401;

TEST(ForegroundChangeWatch, EachWindowComingToTheFrontReachesTheWatcherUntilTheHookGoes) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  auto thread = spawn_message_thread(desktop.threads(), desktop.windows(), "quillmere-message-thread", false);
  ASSERT_TRUE(thread);
  std::mutex mutex;
  std::vector<std::uint64_t> seen;
  const std::uint64_t hook = watch_foreground_changes(*thread, desktop.win_events(), [&](std::uint64_t window) {
    std::lock_guard lock(mutex);
    seen.push_back(window);
  });
  ASSERT_NE(hook, 0u);
  const os::Hwnd mail = desktop.windows().create_foreign_window({kWatchedMail, 0, "Mail", "Inbox"});
  const os::Hwnd editor = desktop.windows().create_foreign_window({kWatchedEditor, 0, "Editor", "notes.txt"});
  desktop.windows().user_activates(mail);
  desktop.windows().user_activates(editor);
  ASSERT_TRUE(desktop.windows().wait_until_idle());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{mail, editor}));
  }
  remove_foreground_hook(*thread, desktop.win_events(), hook);
  desktop.windows().user_activates(mail);
  ASSERT_TRUE(desktop.windows().wait_until_idle());
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.size(), 2u) << "no event after the hook went";
  stop_message_thread(*thread);
}

}  // namespace
}  // namespace qm::platform
