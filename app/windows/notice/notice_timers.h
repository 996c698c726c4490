#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace qm::app {

// The notice window's timed hides wait on the desktop's clock: the machine's in the running
// program, a test's manual clock otherwise, which moves only when the test advances it. Every
// sleeper gives up once the timers stop, so no wait outlives the program's end.
class NoticeTimers {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Now = std::function<Instant()>;

  // `manual`: time moves only when `clock_moved` says so.
  NoticeTimers(Now now, bool manual) : now_(std::move(now)), manual_(manual) {}
  NoticeTimers() : NoticeTimers([] { return std::chrono::steady_clock::now(); }, false) {}

  Instant now() const { return now_(); }
  // Sleeps until the clock reaches `deadline`; false when the timers stopped first.
  bool sleep_until(Instant deadline);
  // A manual clock moved on: the sleepers look at it again.
  void clock_moved();
  // Every sleeper wakes and gives up, now and from now on.
  void stop();

  // A timed job ended, having done what it was for (or given up).
  void job_done();

  // What the timers have done so far: the sleeps begun, the jobs ended. A test waits (bounded)
  // until they reach its counts, so it knows a timer has decided before it looks.
  struct Counts {
    std::size_t sleeps = 0;
    std::size_t jobs_done = 0;
  };
  Counts counts() const;
  bool wait_for(Counts at_least, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Until either count has gone past `seen` (a sleeper woke and slept again, or a job ended).
  bool wait_past(Counts seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  const Now now_;
  const bool manual_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Counts counts_;
  bool stopped_ = false;
};

}  // namespace qm::app
