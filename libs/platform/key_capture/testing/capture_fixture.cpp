#include "platform/key_capture/testing/capture_fixture.h"

#include <thread>

#include "os/simulated/simulated_win_events.h"

namespace qm::testing {

using platform::CaptureReceiver;
using platform::KeyCaptureHandler;
using platform::KeyCaptureStateAccess;

KeyCaptureWorkerBody CapturedMessages::worker() {
  return [this](CaptureReceiver receiver, KeyCaptureStateAccess&, const KeyCaptureHandler&) {
    ++workers_started;
    while (auto message = receiver.receive()) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !blocked_; });
      messages_.push_back(std::move(*message));
      changed_.notify_all();
    }
    ++workers_ended;
  };
}

std::vector<CaptureMessage> CapturedMessages::settled() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return snapshot();
}

std::vector<CaptureMessage> CapturedMessages::snapshot() {
  std::lock_guard lock(mutex_);
  return messages_;
}

void CapturedMessages::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

void CapturedMessages::block() {
  std::lock_guard lock(mutex_);
  blocked_ = true;
}

void CapturedMessages::release() {
  {
    std::lock_guard lock(mutex_);
    blocked_ = false;
  }
  changed_.notify_all();
}

CaptureFixture::CaptureFixture() {
  editor_ = other_program_window(kEditorProcess, kEditorRect);
  windows().user_activates(editor_);
  popup_ = own_window(kPopupRect);
}

os::Hwnd CaptureFixture::other_program_window(std::uint32_t process, os::Rect rect, std::uint32_t ex_style) {
  os::ForeignWindow wanted{process, 0, "Window", "A window"};
  wanted.rect = rect;
  wanted.ex_style = ex_style;
  return windows().create_foreign_window(wanted);
}

os::Hwnd CaptureFixture::own_window(os::Rect rect) {
  os::ForeignWindow wanted{own_process(), 0, "Quillmere.Window", "Quillmere"};
  wanted.rect = rect;
  wanted.ex_style = os::kWsExNoActivate;
  return windows().create_foreign_window(wanted);
}

namespace {
std::vector<std::uint32_t> fixture_keys_received(os::SimulatedWindows& windows, os::Hwnd window, bool down) {
  std::vector<std::uint32_t> keys;
  for (const os::Msg& m : windows.messages_received(window)) {
    const bool is_down = m.message == os::kWmKeyDown || m.message == os::kWmSysKeyDown;
    const bool is_up = m.message == os::kWmKeyUp || m.message == os::kWmSysKeyUp;
    if (down ? is_down : is_up) keys.push_back(static_cast<std::uint32_t>(m.wparam));
  }
  return keys;
}
}  // namespace

std::vector<std::uint32_t> CaptureFixture::keys_down_received(os::Hwnd window) {
  return fixture_keys_received(windows(), window, true);
}

std::vector<std::uint32_t> CaptureFixture::keys_up_received(os::Hwnd window) {
  return fixture_keys_received(windows(), window, false);
}

void CaptureFixture::open_popup() {
  ASSERT_TRUE(capture_.capture_keys_for_popup(editor_, popup_));
  ASSERT_TRUE(windows().wait_until_idle());
}

}  // namespace qm::testing
