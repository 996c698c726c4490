#pragma once

// A real start on the simulated desktop for positioning mode and the queue window's drag: the
// test runs the event loop while a scripted pointer drags the windows.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/queue/queue_window_card.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/placing_geometry.h"
#include "core/settings/settings_store.h"
#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"

namespace qm::app::testing_placing {

using core::PlacingPart;
using core::PlacingSession;
using core::ScreenRect;
using std::chrono::milliseconds;

inline os::PointerStep held(std::int64_t after_ms, std::int32_t x, std::int32_t y) {
  return {milliseconds(after_ms), {x, y}, {.left = true}};
}
inline os::PointerStep released(std::int64_t after_ms, std::int32_t x, std::int32_t y) {
  return {milliseconds(after_ms), {x, y}, {}};
}

class PlacingFixture : public StartedProgram {
 public:
  void SetUp() override {
    start_program(SettingsAtStart::Left);
    if (HasFatalFailure()) return;
    popup_ = records_->find<PopupRecord>();
    settle();
  }
  void TearDown() override {
    {
      std::lock_guard lock(gate_mutex_);
      gate_closed_ = false;
    }
    gate_changed_.notify_all();
    StartedProgram::TearDown();
  }

  // The mode opens with this session: the windows are laid out at its rectangles.
  void begin(PlacingSession session) {
    popup_->placing_active.store(true);
    if (session.queue_part) {
      popup_->queue->placing.store(true);
      std::lock_guard lock(popup_->queue->lock);
      popup_->queue->list_margin = 0u;
    }
    store_new_placing_session(*popup_, std::move(session));
    auto copy = placing_snapshot(*popup_);
    ASSERT_TRUE(copy);
    apply_placing_layout(*popup_, *copy, std::nullopt, true);
    ASSERT_TRUE(commit_placing(*popup_, *copy));
    settle();
  }
  PlacingSession session() { return placing_snapshot(*popup_).value(); }

  // A page's call from the popup, answered while the test plays the event loop (a save's
  // measuring job runs there).
  Answer run(std::string_view command, const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
    PendingCall call = shell_.invoke("popup", std::string(command), args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!call.answer() && std::chrono::steady_clock::now() < deadline)
      if (shell_.run_posted() == 0) (void)shell_.wait_for_posted(std::chrono::milliseconds(5));
    settle();
    auto answer = call.answer();
    EXPECT_TRUE(answer) << command << ": no answer";
    return answer.value_or(Answer::failure("<no answer>"));
  }
  nlohmann::ordered_json value(std::string_view command,
                               const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
    Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.text;
    return answer.ok ? nlohmann::ordered_json::parse(answer.text) : nlohmann::ordered_json();
  }
  std::size_t events(std::string_view event, std::string_view window = "popup") {
    std::size_t n = 0;
    for (const auto& d : shell_.delivered())
      if (d.event == event && d.window == window) ++n;
    return n;
  }

  // The mode's reveals wait until the test lets them go (each still takes its 100 ms of the
  // desktop's clock), so a test can act before a reveal's job is posted.
  void hold_reveals() {
    popup_->placing.sleep = [this](std::chrono::milliseconds how_long) {
      {
        std::unique_lock lock(gate_mutex_);
        gate_changed_.wait(lock, [this] { return !gate_closed_; });
      }
      desktop_.clock().sleep_for(how_long);
    };
    std::lock_guard lock(gate_mutex_);
    gate_closed_ = true;
  }
  // Lets the reveals go and runs the event loop until each has ended.
  void finish_reveals() {
    {
      std::lock_guard lock(gate_mutex_);
      gate_closed_ = false;
    }
    gate_changed_.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto running = [this] {
      std::lock_guard lock(popup_->placing.thread_lock);
      for (const auto& reveal : popup_->placing.reveals)
        if (!reveal.done->load()) return true;
      return false;
    };
    while (running() && std::chrono::steady_clock::now() < deadline)
      if (shell_.run_posted() == 0) (void)shell_.wait_for_posted(std::chrono::milliseconds(5));
    ASSERT_FALSE(running()) << "a reveal did not end";
    settle();
  }

  // Runs the event loop until the drag's thread has ended.
  void finish_drag() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (popup_->placing.drag_running.load() && std::chrono::steady_clock::now() < deadline) {
      if (shell_.run_posted() == 0) std::this_thread::yield();
    }
    ASSERT_FALSE(popup_->placing.drag_running.load()) << "the drag did not end";
    settle();
  }
  void drag(PlacingPart part, std::vector<os::PointerStep> script) {
    desktop_.monitors().script_pointer(std::move(script));
    ASSERT_TRUE(start_window_drag(popup_, part));
    finish_drag();
  }

  ScreenRect rect_of(std::optional<std::uint64_t> window) {
    auto r = desktop_.windows().get_window_rect(*window).value();
    return {r.left, r.top, r.width(), r.height()};
  }
  std::size_t states_sent() {
    std::size_t n = 0;
    for (const auto& d : shell_.delivered())
      if (d.event == "popup:placing-state" && d.window == "popup") ++n;
    return n;
  }
  nlohmann::ordered_json last_state() {
    nlohmann::ordered_json last;
    for (const auto& d : shell_.delivered())
      if (d.event == "popup:placing-state" && d.window == "popup") last = nlohmann::ordered_json::parse(d.payload);
    return last;
  }

  static PlacingSession popup_alone(ScreenRect popup) {
    PlacingSession s;
    s.popup_mode = core::PlacingMode::Place;
    s.popup_place = Placement::Center;
    s.popup_home = s.popup_shown = popup;
    return s;
  }
  static PlacingSession with_own_queue(ScreenRect popup, ScreenRect queue) {
    PlacingSession s = popup_alone(popup);
    s.queue_part = true;
    s.queue_at_popup = false;
    s.queue_home = s.queue_shown = queue;
    s.queue_own_placement = Placement::BottomRight;
    s.rows_shown = 1;
    return s;
  }

  std::shared_ptr<PopupRecord> popup_;
  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool gate_closed_ = false;
};

}  // namespace qm::app::testing_placing
