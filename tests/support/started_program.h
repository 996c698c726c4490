#pragma once

// The whole program started over a simulated desktop as it starts itself (start_headless), for the
// tests that drive it through its records, windows and commands: the real store, settings file,
// command table and hotkeys, the headless shell for its window shell. The runtime the commands and
// the start's jobs run on is the test's own and ends before the desktop does.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/startup_clock.h"
#include "app/startup/testing/headless_start.h"
#include "app/state/app_state.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {

class StartedProgram : public ::testing::Test {
 public:
  void TearDown() override {
    end_program();
    records_.reset();
  }

  // The program starts over the desktop as set up so far, the settings in force applied as at the
  // program's start unless the test binds what it needs itself. The start's judgement of the
  // previous run (which may empty the history and tell the pages) is over before the test goes on.
  enum class SettingsAtStart : bool { Left, Applied };
  void start_program(SettingsAtStart settings = SettingsAtStart::Applied) {
    auto started = start_headless(shell_, desktop_, env_.data_dir(), source_,
                                  {.clock = clock_, .settings_at_start = settings == SettingsAtStart::Applied});
    ASSERT_TRUE(started) << (started ? "" : started.error());
    records_ = started->records;
    windows_ = std::move(started->windows);
    state_ = records_->find<AppState>();
    ASSERT_TRUE(state_);
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30)));
  }

  // The exit's clean-up, then the windows; the records stay until the fixture ends.
  void end_program() {
    if (state_ && !ended_) exit_cleanup(*state_);
    ended_ = true;
    windows_.reset();
  }

  // What the desktop and the event loop still have to do is done.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }

  // The events delivered to the window `to`, in order.
  std::vector<HeadlessShell::Delivered> events(std::string_view name, std::string_view to) {
    std::vector<HeadlessShell::Delivered> out;
    for (const auto& d : shell_.delivered())
      if (d.event == name && d.window == to) out.push_back(d);
    return out;
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  std::shared_ptr<StartupClock> clock_ = std::make_shared<StartupClock>();
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;

 private:
  bool ended_ = false;
};

}  // namespace qm::app
