#include "app/startup/program_windows.h"

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "app/shell/shell.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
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
  void mirror_window_icons(std::string_view label, const std::vector<WindowIcon>& icons) override {
    icons_shown.emplace_back(std::string(label), icons);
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
  std::vector<std::pair<std::string, std::vector<WindowIcon>>> icons_shown;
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
  const os::Hwnd settings = *shell.window_handle("settings");
  (void)desktop.windows().show_window(settings, os::kSwShowMaximized);
  shell.run_jobs();
  EXPECT_EQ(shell.shown.back().first, "settings");
  EXPECT_TRUE(shell.shown.back().second.maximized);
  (void)desktop.windows().show_window(settings, os::kSwRestore);
  shell.run_jobs();
  EXPECT_FALSE(shell.shown.back().second.maximized) << "restored";

  made->reset();
  EXPECT_FALSE(desktop.windows().is_window(popup));
  EXPECT_EQ(shell.window_handle("popup"), std::nullopt);
}

// The window manager's close of a toolkit window is its desktop window's close message, which the
// program answers (the main window hides through its desktop window); a window whose close the
// program does not keep is left to hide itself, its desktop window kept.
TEST(ProgramWindows, AWindowManagersCloseIsTheDesktopWindowsCloseMessage) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  MirroringShell shell;
  auto made = ProgramWindows::create(desktop, shell, kWindowDefinitions);
  ASSERT_TRUE(made) << made.error();
  EXPECT_FALSE(shell.ask_to_close("notice"));
  EXPECT_FALSE(shell.ask_to_close("nowhere"));
  EXPECT_TRUE(shell.jobs.empty());
  const os::Hwnd settings = *shell.window_handle("settings");
  ASSERT_TRUE(shell.ask_to_close("settings"));
  // The desktop window's thread hands the close on to the shell's event loop.
  ASSERT_TRUE(desktop.windows().wait_until_idle());
  EXPECT_EQ(shell.jobs.size(), 1u) << "the close reached the program's window events";
  EXPECT_TRUE(desktop.windows().is_window(settings)) << "the program keeps its main window";
  EXPECT_TRUE(desktop.windows().is_window(*shell.window_handle("notice")));
  made->reset();
  EXPECT_FALSE(shell.ask_to_close("settings")) << "no desktop window to ask any more";
}

TEST(ProgramWindows, TheShellShowsTheIconsTheProgramDrewAndItsOwnIconAgain) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  MirroringShell shell;
  auto made = ProgramWindows::create(desktop, shell, kWindowDefinitions);
  ASSERT_TRUE(made) << made.error();
  const os::Hwnd queue = *shell.window_handle("queue");
  os::SimulatedIcons& icons = desktop.icons();
  // The mark's colour, its first pixel left out by the mask.
  auto drawn = [&](std::uint32_t size) {
    os::IconBitmaps bitmaps{size, std::vector<std::uint32_t>(std::size_t{size} * size, 0xFF2F7D32),
                            std::vector<std::uint8_t>(2 * ((size + 15) / 16) * size, 0)};
    bitmaps.mask[0] = 0x80;
    return *icons.create_icon_indirect(bitmaps);
  };
  (void)icons.set_window_icon(queue, os::kIconSmall, drawn(16));
  (void)icons.set_window_icon(queue, os::kIconBig, drawn(32));
  EXPECT_TRUE(shell.icons_shown.empty()) << "the shell follows on its own event loop";
  shell.run_jobs();
  ASSERT_FALSE(shell.icons_shown.empty());
  const auto& [label, shown] = shell.icons_shown.back();
  EXPECT_EQ(label, "queue");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].size, 16u);
  EXPECT_EQ(shown[1].size, 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(shown[1].rgba.begin(), shown[1].rgba.begin() + 8),
            (std::vector<std::uint8_t>{0x2F, 0x7D, 0x32, 0x00, 0x2F, 0x7D, 0x32, 0xFF}));
  (void)icons.set_window_icon(queue, os::kIconSmall, *icons.load_image(os::kAppIconResource, 16));
  shell.run_jobs();
  EXPECT_TRUE(shell.icons_shown.back().second.empty()) << "the program's own icon";
}

}  // namespace
}  // namespace qm::app
