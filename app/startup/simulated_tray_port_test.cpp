#include "app/startup/simulated_tray_port.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/tray/tray_icon.h"
#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_tray.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

// The tray of the simulated desktop behind the program's tray code: the icon's messages arrive
// on a message thread of the test's, and the jobs they post for the event loop run when the test
// drains them on its own thread.
class SimulatedTrayPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto spawned = platform::spawn_message_thread(desktop_.threads(), desktop_.windows(), "tray", true);
    ASSERT_TRUE(spawned);
    thread_.emplace(*spawned);
    record_ = std::make_unique<TrayRecord>();
    record_->port = simulated_tray_port(desktop_, *thread_, [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      loop_.push_back(std::move(job));
      return true;
    });
    record_->seams.toggle_popup = [this](const PopupRequest& r) { toggles_.push_back(r); };
    record_->seams.show_main_window = [this](const MainWindowRequest& r) { shown_.push_back(r); };
    record_->seams.tray_area_changed = [this](const TrayArea& a) { areas_.push_back(a); };
  }
  void TearDown() override {
    record_.reset();  // its port holds the thread
    thread_.reset();
  }
  os::Hwnd window() const { return thread_->hwnd(); }
  // Lets the message thread take what the desktop posted, then runs the event loop's jobs.
  void settle() {
    ASSERT_TRUE(desktop_.windows().wait_until_idle());
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(loop_);
    }
    for (auto& job : jobs) job();
  }

  testing::TempEnv env_;
  os::Desktop desktop_;
  std::optional<platform::MessageThread> thread_;
  std::unique_ptr<TrayRecord> record_;
  std::mutex mutex_;
  std::vector<std::function<void()>> loop_;
  std::vector<PopupRequest> toggles_;
  std::vector<MainWindowRequest> shown_;
  std::vector<TrayArea> areas_;
};

TEST_F(SimulatedTrayPortTest, TheIconSitsInTheTrayAndALeftClickTogglesThePopupAtIt) {
  ASSERT_TRUE(setup_tray(*record_, std::nullopt));
  auto icon = desktop_.tray().icon(window(), 1);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->tip, "Quillmere");
  EXPECT_EQ(areas_, (std::vector<TrayArea>{{true, 1800, 1045, 24, 30}}));
  ASSERT_TRUE(desktop_.tray().click(window(), 1, os::kWmLButtonDown));
  ASSERT_TRUE(desktop_.tray().click(window(), 1, os::kWmLButtonUp));
  settle();
  settle();
  ASSERT_EQ(toggles_.size(), 1u);
  EXPECT_EQ(toggles_[0], (PopupRequest{PopupRequestKind::AtRect, 1800, 1045, 24, 30}));

  const IconColours violet{{0x80, 0x40, 0xC0}, {0x20, 0x10, 0x40}};
  show_tray_icon(*record_, violet);
  const std::uint64_t drawn = desktop_.tray().icon(window(), 1)->image;
  EXPECT_NE(drawn, icon->image) << "the mark in the accent replaces the program's icon";
}

// The picture is the small icon for the taskbar's DPI: on a taskbar at 144 DPI the system's 24
// pixels; without a taskbar window, the system's DPI (the primary monitor's).
TEST_F(SimulatedTrayPortTest, ThePictureIsTheSmallIconOfTheTaskbarsDpi) {
  auto shown = [&] {
    const auto icon = desktop_.tray().icon(window(), 1);
    const auto bitmaps = icon ? desktop_.icons().bitmaps(icon->image) : std::nullopt;
    return std::pair(bitmaps ? bitmaps->size : 0u, icon && desktop_.icons().from_resource(icon->image));
  };
  os::MonitorLayout primary;
  primary.bounds = {0, 0, 1920, 1080};
  primary.work = {0, 0, 1920, 1040};
  primary.dpi = 120;
  primary.primary = true;
  primary.device_name = R"(\\.\DISPLAY1)";
  const os::Hmonitor first = desktop_.monitors().primary_monitor();
  desktop_.monitors().add_monitor(primary);
  desktop_.monitors().remove_monitor(first);
  ASSERT_TRUE(setup_tray(*record_, std::nullopt));
  EXPECT_EQ(shown(), std::pair(20u, true)) << "no taskbar window: the system's 120 DPI";

  os::MonitorLayout scaled;
  scaled.bounds = {1920, 0, 4480, 1440};
  scaled.work = {1920, 0, 4480, 1400};
  scaled.dpi = 144;
  scaled.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(scaled);
  (void)desktop_.windows().create_foreign_window(
      {.process_id = 6400, .class_name = "Shell_TrayWnd", .title = "", .rect = {1920, 1400, 4480, 1440}});
  const IconColours violet{{0x80, 0x40, 0xC0}, {0x20, 0x10, 0x40}};
  show_tray_icon(*record_, violet);
  EXPECT_EQ(shown(), std::pair(24u, false)) << "the mark on a taskbar at 144 DPI";
  show_tray_icon(*record_, std::nullopt);
  EXPECT_EQ(shown(), std::pair(24u, true)) << "the program's own icon, at the same size";
}

TEST_F(SimulatedTrayPortTest, ARightClickShowsTheMenuAndItsChoiceIsHandledWithoutAToggle) {
  ASSERT_TRUE(setup_tray(*record_, std::nullopt));
  desktop_.tray().choose_in_menu(4);  // "clear", after open, library and settings
  ASSERT_TRUE(desktop_.tray().click(window(), 1, os::kWmRButtonDown));
  ASSERT_TRUE(desktop_.tray().click(window(), 1, os::kWmRButtonUp));
  settle();
  settle();
  EXPECT_TRUE(toggles_.empty());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].navigation,
            (MainWindowRequest::Navigation{SettingsSection::General, SettingsIntent::ConfirmClearHistory}));
  const auto menu = desktop_.tray().last_menu();
  ASSERT_EQ(menu.size(), 6u);
  EXPECT_EQ(menu[0].second, "Popup öffnen\tWin+V");
  EXPECT_EQ(menu[4], (os::MenuCommand{0, ""})) << "the separator";
}

TEST_F(SimulatedTrayPortTest, AStartBeforeTheTaskbarRunsOnAndTheIconComesWithTheTaskbar) {
  desktop_.tray().set_taskbar(false);
  ASSERT_TRUE(setup_tray(*record_, std::nullopt)) << "no taskbar is no failure of the set-up";
  EXPECT_EQ(desktop_.tray().icon_count(), 0u);
  EXPECT_TRUE(record_->hostless_logged.load());
  EXPECT_TRUE(areas_.empty());
  desktop_.tray().set_taskbar(true);  // "TaskbarCreated"
  settle();
  settle();
  EXPECT_EQ(desktop_.tray().icon_count(), 1u);
  EXPECT_EQ(areas_, (std::vector<TrayArea>{{true, 1800, 1045, 24, 30}}));

  // Explorer restarts: the icon is added again, in the overflow this time.
  desktop_.tray().set_taskbar(false);
  desktop_.tray().set_next_place(std::nullopt);
  desktop_.tray().set_taskbar(true);
  settle();
  settle();
  EXPECT_EQ(desktop_.tray().icon_count(), 1u);
  EXPECT_EQ(areas_.back(), TrayArea{}) << "the overflow records no area";
}

}  // namespace
}  // namespace qm::app
