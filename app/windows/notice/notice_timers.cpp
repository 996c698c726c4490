#include "app/windows/notice/notice_timers.h"

namespace qm::app {

bool NoticeTimers::sleep_until(Instant deadline) {
  std::unique_lock lock(mutex_);
  ++counts_.sleeps;
  changed_.notify_all();
  bool reached = false;
  while (!stopped_) {
    if (now_() >= deadline) {
      reached = true;
      break;
    }
    if (manual_) changed_.wait(lock);
    else changed_.wait_until(lock, deadline);
  }
  return reached;
}

void NoticeTimers::clock_moved() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void NoticeTimers::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void NoticeTimers::job_done() {
  std::lock_guard lock(mutex_);
  ++counts_.jobs_done;
  changed_.notify_all();
}

NoticeTimers::Counts NoticeTimers::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool NoticeTimers::wait_for(Counts at_least, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return counts_.sleeps >= at_least.sleeps && counts_.jobs_done >= at_least.jobs_done;
  });
}

bool NoticeTimers::wait_past(Counts seen, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return counts_.sleeps > seen.sleeps || counts_.jobs_done > seen.jobs_done; });
}

}  // namespace qm::app
