#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::os {
class Threads;
}  // namespace qm::os

namespace qm::platform {

// How long the reads of one round may take together, counted from the start of its last thread.
inline constexpr std::chrono::milliseconds kBrowserPageReadsDeadline{700};

// A browser window whose page is asked for.
struct BrowserWindowRead {
  std::uint64_t window = 0;
  std::string process;
};

// Reads the pages of several browser windows at once, one short-lived thread per window, and
// waits for all of them together until one shared deadline: a browser that does not answer costs
// the round that deadline, never more. A thread that answers later finds nobody waiting and ends
// by itself; the owner's end (or `join_all`) waits for such threads, so none outlives the desktop
// whose programs it asks.
class BrowserPageReads {
 public:
  // Reads one window's page address; any thread may call it, and it takes its own apartment.
  using ReadPage = std::function<std::optional<std::string>(std::uint64_t window, std::string_view process)>;

  BrowserPageReads(os::Threads& threads, ReadPage read);
  ~BrowserPageReads();
  BrowserPageReads(const BrowserPageReads&) = delete;
  BrowserPageReads& operator=(const BrowserPageReads&) = delete;

  // One entry per window, in order: the text its thread gave by the deadline, else none (also
  // for a window whose thread could not be started). `meanwhile`, when given, runs on the calling
  // thread once the threads are started, before the wait: work that does not need the pages
  // overlaps their reads. An answer given after the deadline still counts for nothing.
  std::vector<std::optional<std::string>> read_pages(std::span<const BrowserWindowRead> windows,
                                                     std::chrono::milliseconds deadline = kBrowserPageReadsDeadline,
                                                     const std::function<void()>& meanwhile = {});

  // Waits for every thread still reading.
  void join_all();

  // Threads started so far.
  std::size_t threads_started() const;

  struct Reply;

 private:
  struct Reader {
    std::thread thread;
    std::shared_ptr<Reply> reply;
  };
  void join_finished();

  os::Threads& threads_;
  ReadPage read_;
  mutable std::mutex mutex_;
  std::vector<Reader> readers_;
  std::size_t started_ = 0;
};

}  // namespace qm::platform
