#pragma once

// A real start on the simulated desktop with the program's windows, for the notice window's
// tests: the test thread plays the event loop, and the desktop's manual clock times the hides.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/reminders/install_reminders.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/popup/popup_record.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app::testing_notice {

using Delivered = HeadlessShell::Delivered;
using nlohmann::ordered_json;

class NoticeFixture : public ::testing::Test {
 public:
  void SetUp() override {
    StartupContext context{desktop_, env_.data_dir(), std::make_shared<StartupClock>()};
    context.runtime = &runtime_;  // ended before the desktop, so no job of the start outlives it
    auto records = run_startup(shell_, context, {});
    ASSERT_TRUE(records) << (records ? "" : records.error().message);
    records_ = *records;
    auto windows = ProgramWindows::create(desktop_, shell_, kWindowDefinitions);
    ASSERT_TRUE(windows);
    windows_ = std::move(*windows);
    shell_.state().manage_all(*records_);
    for (const auto& d : kWindowDefinitions) shell_.open_window(std::string(d.label));
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    state_ = records_->find<AppState>();
    popup_ = records_->find<PopupRecord>();
    notice_ = records_->find<NoticeRecord>();
    ASSERT_TRUE(notice_);
    // The start's judgement of the previous run may empty the history and tell the pages; it is
    // done before the tests count what the pages heard.
    ASSERT_TRUE(records_->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(10)));
    editor_ = other_program_window();
    desktop_.windows().user_activates(editor_);
    settle();
  }
  void TearDown() override {
    if (state_) exit_cleanup(*state_);
    windows_.reset();
    shell_.state().manage_all(StateStore{});
    records_.reset();
  }

  os::Hwnd other_program_window() {
    desktop_.processes().install_executable("C:\\Tools\\editor.exe", os::VersionResource::described("Editor"));
    os::ProgramStart start;
    start.image_path = "C:\\Tools\\editor.exe";
    const std::uint32_t pid = desktop_.processes().start_program(start);
    return desktop_.windows().create_foreign_window(
        {.process_id = pid, .class_name = "Editor", .title = "notes - Editor", .rect = {100, 100, 900, 700}});
  }

  // Tests that set the due reminders by hand end the reminder thread first, which would bring the
  // list in step with the (empty) store at its next pass.
  void stop_reminder_thread() {
    if (auto reminders = records_->find<RemindersRecord>(); reminders && reminders->thread) reminders->thread->stop();
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(desktop_.windows().wait_until_idle());
      shell_.run_posted();
    }
  }
  // The page reports that it listens (as its ready command does).
  void page_ready() {
    notice_page_ready(notice_);
    settle();
  }
  // Time passes on the desktop; the timers that came due decide, and what they posted runs.
  void advance(std::chrono::milliseconds by, NoticeTimers::Counts then) {
    desktop_.clock().advance(by);
    ASSERT_TRUE(notice_->timers->wait_for(then))
        << "the timers did not get as far as expected: " << notice_->timers->counts().sleeps << " sleeps, "
        << notice_->timers->counts().jobs_done << " done";
    settle();
  }

  os::Hwnd window(std::string_view label) { return *shell_.window_handle(label); }
  bool shown(std::string_view label = "notice") { return desktop_.windows().is_window_visible(window(label)); }
  os::Rect rect(std::string_view label = "notice") { return desktop_.windows().get_window_rect(window(label)).value(); }
  std::vector<Delivered> events(std::string_view name, std::string_view to = "notice") {
    std::vector<Delivered> out;
    for (const auto& d : shell_.delivered())
      if (d.event == name && d.window == to) out.push_back(d);
    return out;
  }
  ordered_json last(std::string_view name, std::string_view to = "notice") {
    auto all = events(name, to);
    return all.empty() ? ordered_json() : ordered_json::parse(all.back().payload);
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  std::shared_ptr<StateStore> records_;
  std::unique_ptr<ProgramWindows> windows_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<PopupRecord> popup_;
  std::shared_ptr<NoticeRecord> notice_;
  os::Hwnd editor_ = 0;
};

}  // namespace qm::app::testing_notice
