#include "app/startup/simulated_tray_port.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/tray/tray.h"
#include "os/input.h"
#include "os/simulated/desktop.h"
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
    record_->port = simulated_tray_port(desktop_.tray(), *thread_, [this](std::function<void()> job) {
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
