#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foreground/process_facts.h"

namespace qm::os {
class Processes;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// How long an answer is kept, and the cache size above which stale answers are swept out.
inline constexpr std::chrono::seconds kProcessFactsLifetime{60};
inline constexpr std::size_t kProcessFactsSweepAbove = 255;

// A visible top-level window and the program it belongs to.
struct AppWindow {
  std::uint64_t window = 0;
  std::uint32_t process_id = 0;
  ProcessFacts app;
};

// Which program a window or process belongs to. Answers are kept for a minute per process;
// a process is known by its id together with its creation time, so an id the system gave to a
// new process after the old one ended is never answered with the old program's facts.
class ForegroundApps {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  ForegroundApps(os::Processes& processes, os::Windows& windows, Now now = std::chrono::steady_clock::now);

  // The facts of a running process; none when it no longer exists (also when it ends while
  // being asked about). Callers receive copies.
  std::optional<ProcessFacts> foreground_app_info(std::uint32_t process_id);

  std::optional<std::uint64_t> foreground_window() const;
  std::optional<ProcessFacts> foreground_app();
  // None when the window or its process cannot be identified.
  std::optional<ProcessFacts> app_of_window(std::uint64_t window);
  std::optional<std::uint32_t> process_of_window(std::uint64_t window) const;
  // The visible top-level windows of other programs, front to back.
  std::vector<AppWindow> list_app_windows();

  std::size_t cached_processes() const;

 private:
  struct Entry {
    ProcessFacts facts;
    std::optional<std::uint64_t> created;  // none: read from the process list, creation unknown
  };
  bool fresh(const Entry& entry, std::chrono::steady_clock::time_point now) const;
  std::optional<ProcessFacts> read_opened(std::uint32_t process_id, std::uint64_t handle);
  ProcessFacts read_listed(std::uint32_t process_id);
  void store(std::uint32_t process_id, Entry entry, std::chrono::steady_clock::time_point now);

  os::Processes& processes_;
  os::Windows& windows_;
  Now now_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> cache_;
};

// The process-wide slot of the foreground watch's callback (it receives the new foreground
// window, when there is one). Setting replaces the callback; none empties the slot.
using ForegroundCallback = std::function<void(std::optional<std::uint64_t> window)>;
void set_foreground_callback(std::shared_ptr<const ForegroundCallback> callback);
// Calls the callback in the slot, if any, outside the slot's lock.
void on_foreground_event(std::optional<std::uint64_t> window);

}  // namespace qm::platform
