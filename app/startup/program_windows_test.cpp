#include "app/startup/program_windows.h"

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "app/shell/shell.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

// A shell with windows of its own, as far as the desktop is concerned: it keeps what it was
// asked to show.
class MirroringShell final : public Shell {
 public:
  std::expected<void, std::string> emit(const EventTarget&, std::string_view, const json::Json&) override { return {}; }
  std::expected<void, std::string> request_exit(int) override { return {}; }
  std::expected<void, std::string> post(std::function<void()> job) override {
    jobs.push_back(std::move(job));
    return {};
  }
  void mirror_window(std::string_view label, const WindowLook& look) override {
    shown.emplace_back(std::string(label), look);
  }
  void run_jobs() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }

  std::deque<std::function<void()>> jobs;
  std::vector<std::pair<std::string, WindowLook>> shown;
};

TEST(ProgramWindows, EachShellWindowIsAHiddenWindowOfTheProgramThatTheShellFollows) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  MirroringShell shell;
  auto made = ProgramWindows::create(desktop, shell, kWindowDefinitions);
  ASSERT_TRUE(made) << made.error();
  for (const WindowDefinition& d : kWindowDefinitions) {
    auto handle = shell.window_handle(d.label);
    ASSERT_TRUE(handle) << d.label;
    auto seen = desktop.windows().snapshot(*handle);
    ASSERT_TRUE(seen) << d.label;
    EXPECT_EQ(seen->class_name, kProgramWindowClass);
    EXPECT_EQ(seen->process_id, desktop.processes().get_current_process_id());
    EXPECT_EQ(seen->style & os::kWsVisible, 0u) << d.label << " starts hidden";
    EXPECT_EQ((seen->ex_style & os::kWsExTopmost) != 0, d.always_on_top) << d.label;
    EXPECT_EQ((seen->ex_style & os::kWsExToolWindow) != 0, d.skip_taskbar) << d.label;
    EXPECT_EQ(seen->rect.width(), d.initial_size.width) << d.label << " at 96 DPI";
  }
  const os::Hwnd popup = *shell.window_handle("popup");
  (void)desktop.windows().show_window(popup, os::kSwShowNoActivate);
  ASSERT_TRUE(desktop.windows().set_window_pos(popup, os::kHwndTopmost, 1512, 502, 400, 530, os::kSwpNoActivate));
  EXPECT_TRUE(shell.shown.empty()) << "the shell follows on its own event loop";
  shell.run_jobs();
  ASSERT_FALSE(shell.shown.empty());
  EXPECT_EQ(shell.shown.back(), (std::pair<std::string, WindowLook>{"popup", {true, 1512, 502, 400, 530}}));
  (void)desktop.windows().dwm_set_window_attribute(popup, os::kDwmwaCloak, 1);
  shell.run_jobs();
  EXPECT_FALSE(shell.shown.back().second.shown) << "a cloaked window is not shown";

  made->reset();
  EXPECT_FALSE(desktop.windows().is_window(popup));
  EXPECT_EQ(shell.window_handle("popup"), std::nullopt);
}

}  // namespace
}  // namespace qm::app
