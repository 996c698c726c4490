#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::platform {
class ScreenMonitors;
class WindowFrame;
class WindowStyles;
}  // namespace qm::platform

namespace qm::app {

class NoticeTimers;
class Shell;

// The main window's cloaked reveal: which showing's paint is awaited, the showings counted so
// far, when the first showing of the pending reveal began, and whether the window is cloaked by
// the program. The lock is held for field reads and writes only, never across a window call.
struct MainRevealState {
  std::mutex mutex;
  std::optional<std::uint64_t> awaited;
  std::uint64_t last_showing = 0;
  std::optional<std::chrono::steady_clock::time_point> started;
  bool cloaked = false;
};

// The main window's record ("settings"): its window calls, the reveal, and the fallback timers
// of armed showings, each a thread that waits 200 ms on the desktop's clock and then posts the
// reveal. The threads hold only the shell and the timers; `stop_fallbacks` (a stop step, and the
// record's end) wakes and joins them, so none outlives the start.
struct MainWindowRecord {
  static constexpr std::string_view kStateName = "the main window's state";

  MainWindowRecord() = default;
  MainWindowRecord(const MainWindowRecord&) = delete;
  MainWindowRecord& operator=(const MainWindowRecord&) = delete;
  ~MainWindowRecord() { stop_fallbacks(); }

  Shell* app = nullptr;  // the shell outlives its records
  std::shared_ptr<platform::WindowStyles> styles;
  std::shared_ptr<const platform::ScreenMonitors> screen;
  std::shared_ptr<platform::WindowFrame> frame;
  std::shared_ptr<NoticeTimers> timers;
  MainRevealState reveal;

  // Starts the fallback of `showing`; nothing once stopped.
  void start_fallback(std::uint64_t showing);
  void stop_fallbacks();

 private:
  struct Fallback {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex fallback_mutex;
  bool stopped = false;
  std::vector<Fallback> fallbacks;
};

}  // namespace qm::app
