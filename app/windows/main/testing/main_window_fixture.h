#pragma once

// A real start with the program's windows for the main window's tests: the test thread plays the
// event loop, and the desktop's manual clock times the reveal's fallback.
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/main/main_window.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/testing/notice_fixture.h"
#include "os/window_constants.h"

namespace qm::app::testing_main {

inline MainWindowRequest area_request(MainWindowRequest::Area area) {
  return {.library_place = std::nullopt, .navigation = std::nullopt, .area = area};
}
inline MainWindowRequest library_request() { return area_request(MainWindowRequest::Area::Library); }
inline MainWindowRequest settings_request() { return area_request(MainWindowRequest::Area::Settings); }

class MainWindowFixture : public testing_notice::NoticeFixture {
 public:
  void SetUp() override {
    NoticeFixture::SetUp();
    if (HasFatalFailure()) return;
    record_ = records_->find<MainWindowRecord>();
    ASSERT_TRUE(record_);
    main_ = window("settings");
    // A fresh profile starts on the welcome page; the tests that want it say so.
    state_->run->set_welcome_pending(false);
  }
  void TearDown() override {
    record_.reset();
    NoticeFixture::TearDown();
  }

  // The user asks for the window (a click, a key), so the program may take the foreground.
  void show(const MainWindowRequest& request = {}) {
    desktop_.windows().note_input_received(desktop_.processes().get_current_process_id());
    show_main_window(shell_, request);
    settle();
  }
  // The fallback timers have begun `sleeps` waits and ended `done` of them; then what they posted
  // runs.
  void timers_at(std::size_t sleeps, std::size_t done) {
    ASSERT_TRUE(record_->timers->wait_for({sleeps, done}));
    settle();
  }
  void advance(std::chrono::milliseconds by) { desktop_.clock().advance(by); }

  bool cloaked() { return desktop_.windows().snapshot(main_)->cloaked; }
  bool visible() { return desktop_.windows().is_window_visible(main_); }
  std::size_t cloak_calls() {
    std::size_t n = 0;
    const auto calls = desktop_.windows().snapshot(main_)->dwm_calls;
    for (const auto& [attribute, value] : calls)
      if (attribute == os::kDwmwaCloak && value != 0) ++n;
    return n;
  }
  std::uint32_t transitions_off() {
    auto attributes = desktop_.windows().snapshot(main_)->dwm_attributes;
    auto it = attributes.find(os::kDwmwaTransitionsForceDisabled);
    return it == attributes.end() ? 0 : it->second;
  }
  // The events in the order the pages heard them, as "name payload" (settle first).
  std::vector<std::string> heard(std::initializer_list<std::string_view> names) {
    std::vector<std::string> out;
    for (const auto& d : shell_.delivered())
      for (std::string_view name : names)
        if (d.event == name && (d.window == "settings")) out.push_back(d.event + " " + d.payload);
    return out;
  }

  std::shared_ptr<MainWindowRecord> record_;
  os::Hwnd main_ = 0;
};

}  // namespace qm::app::testing_main
