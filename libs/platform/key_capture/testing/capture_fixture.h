#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::testing {

using platform::CaptureMessage;
using platform::KeyCapture;
using platform::KeyCaptureSystem;
using platform::KeyCaptureWorkerBody;
namespace capture_message = platform::capture_message;

// The messages key capture sent its worker, as a worker in their place saw them.
class CapturedMessages {
 public:
  KeyCaptureWorkerBody worker();

  // Waits until `ready` holds for the messages seen (at most ten seconds).
  template <typename Ready>
  std::vector<CaptureMessage> wait_until(Ready ready) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ready(messages_); });
    return messages_;
  }
  // Waits until a message of kind T arrived; the messages of that kind.
  template <typename T>
  std::vector<T> wait_for(std::size_t count = 1) {
    wait_until([&](const std::vector<CaptureMessage>& seen) { return of<T>(seen).size() >= count; });
    return of<T>(snapshot());
  }
  // What arrived within a short while (for what must not arrive).
  std::vector<CaptureMessage> settled();
  std::vector<CaptureMessage> snapshot();
  void clear();

  // The worker holds on to each message until released, as a busy handler would.
  void block();
  void release();

  template <typename T>
  static std::vector<T> of(const std::vector<CaptureMessage>& seen) {
    std::vector<T> out;
    for (const CaptureMessage& m : seen)
      if (const T* t = std::get_if<T>(&m)) out.push_back(*t);
    return out;
  }
  // The events forwarded unchanged, of kind T.
  template <typename T>
  static std::vector<T> forwarded(const std::vector<CaptureMessage>& seen) {
    std::vector<T> out;
    for (const auto& f : of<capture_message::Forward>(seen))
      if (const T* t = std::get_if<T>(&f.event)) out.push_back(*t);
    return out;
  }

  std::atomic<int> workers_started{0};
  std::atomic<int> workers_ended{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CaptureMessage> messages_;
  bool blocked_ = false;
};

// A desktop with an editor of another program in front and the program's popup beside it, and
// key capture over it.
class CaptureFixture : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kEditorProcess = 6100;
  static constexpr os::Rect kPopupRect{1000, 100, 1400, 600};
  static constexpr os::Rect kEditorRect{100, 100, 900, 700};

  CaptureFixture();

  os::SimulatedInput& input() { return desktop_.input(); }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  std::uint32_t own_process() { return desktop_.processes().get_current_process_id(); }
  // A window of another program; `ex_style` WS_EX_NOACTIVATE makes an on-screen keyboard.
  os::Hwnd other_program_window(std::uint32_t process, os::Rect rect, std::uint32_t ex_style = 0);
  // A window of this program (shown, not in front).
  os::Hwnd own_window(os::Rect rect);
  // The key-downs the window received (WM_KEYDOWN, WM_SYSKEYDOWN), and its key-ups.
  std::vector<std::uint32_t> keys_down_received(os::Hwnd window);
  std::vector<std::uint32_t> keys_up_received(os::Hwnd window);
  // Starts the popup capture over the editor.
  void open_popup();

  ::qm::testing::TempEnv env_;
  ::qm::testing::LogCapture log_;
  os::Desktop desktop_;
  os::Hwnd editor_ = 0;
  os::Hwnd popup_ = 0;
  CapturedMessages seen_;
  KeyCapture capture_{KeyCaptureSystem{desktop_.threads(), desktop_.windows(), desktop_.input(),
                                       desktop_.win_events(), desktop_.processes()},
                      nullptr, seen_.worker()};
};

}  // namespace qm::testing
