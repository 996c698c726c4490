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
#include "app/reminders/install_reminders.h"
#include "app/shell/headless_shell.h"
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
#include "tests/support/started_program.h"

namespace qm::app::testing_notice {

using Delivered = HeadlessShell::Delivered;
using nlohmann::ordered_json;

class NoticeFixture : public StartedProgram {
 public:
  void SetUp() override {
    start_program(SettingsAtStart::Left);
    if (HasFatalFailure()) return;
    popup_ = records_->find<PopupRecord>();
    notice_ = records_->find<NoticeRecord>();
    ASSERT_TRUE(notice_);
    editor_ = other_program_window();
    desktop_.windows().user_activates(editor_);
    settle();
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
    return StartedProgram::events(name, to);
  }
  ordered_json last(std::string_view name, std::string_view to = "notice") {
    auto all = events(name, to);
    return all.empty() ? ordered_json() : ordered_json::parse(all.back().payload);
  }

  std::shared_ptr<PopupRecord> popup_;
  std::shared_ptr<NoticeRecord> notice_;
  os::Hwnd editor_ = 0;
};

}  // namespace qm::app::testing_notice
