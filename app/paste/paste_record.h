#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/id.h"
#include "core/placement/screen_geometry.h"

namespace qm {
class CaptureHost;
}

namespace qm::app {

struct AppState;
struct PopupRecord;

// The short-lived threads of the picture paste's Ctrl+V road, one per report, joined at exit so
// that none outlives what it reads.
class PictureWorkers {
 public:
  void start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](const Worker& w) { return w.done->load(); });
    ++started_;
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::jthread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }
  // How many workers were started in the run.
  std::size_t started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // Waits for every worker started so far.
  void join_all() {
    std::vector<Worker> running;
    {
      std::lock_guard lock(mutex_);
      running = std::exchange(workers_, {});
    }
    running.clear();
  }

 private:
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex mutex_;
  std::vector<Worker> workers_;
  std::size_t started_ = 0;
};

// The port the paste is given to the notice window, which is installed before it; an unset part
// tells nothing.
struct PasteNotices {
  // Drops a clip's reminders, the notice window's and the popup's, and tells the pages.
  std::function<void(const Id& clip)> forget_clip_reminders;
  // Shows the copy confirmation at `rect` on the event loop, unless the popup (its handle when it
  // has one) is back on screen.
  std::function<void(std::optional<std::uint64_t> popup_window, core::ScreenRect rect)> show_copy_confirmation;
};

// The paste's record: what putting a clip into the target or onto the clipboard reads and
// tells. Found by type like every record; its install step builds it.
struct PasteRecord {
  static constexpr std::string_view kStateName = "the paste state";

  std::shared_ptr<AppState> state;
  std::shared_ptr<PopupRecord> popup;  // none: no popup to hide or tell
  std::shared_ptr<CaptureHost> host;  // the capture status the clipboard's writes update
  // The folder an Explorer window or the desktop shows while its view has the focus; unset: none.
  std::function<std::optional<std::string>(std::uint64_t window)> explorer_folder_of_window;
  PasteNotices notices;
  PictureWorkers picture_workers;
};

}  // namespace qm::app
