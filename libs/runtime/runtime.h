#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>

namespace qm::runtime {

struct RuntimeOptions {
  // Threads that run tasks; 0 means one per processor, at least two.
  std::size_t worker_threads = 0;
  // The blocking pool grows to this many threads while work waits, and shrinks when idle.
  std::size_t max_blocking_threads = 64;
  std::chrono::milliseconds blocking_keep_alive{10'000};
  // A runtime the test drives: no worker threads, tasks run only inside run_until_idle() and
  // advance(), and timers follow a clock that moves only by advance(). One thread, one order:
  // the same script gives the same steps at the same clock times.
  bool driven = false;
};

// The asynchronous runtime the program shares: worker threads that run tasks and timers
// ("quillmere-runtime-worker"), and the blocking pool for work that waits
// ("quillmere-blocking"). Tasks are written as coroutines (runtime/task.h); code that needs the
// executor itself (sockets) reaches it through runtime/asio_context.h.
class Runtime {
 public:
  using Job = std::move_only_function<void()>;

  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The program's one runtime, made on first use and shut down when the process exits.
  static Runtime& shared();

  // Runs `job` on a worker thread. False once shutdown has begun; the job is then destroyed
  // unrun, so whatever it owns (an invoke's answer channel) answers through its destructor.
  bool post(Job job);
  // Runs `job` on the blocking pool; false (job destroyed unrun) once shutdown has begun.
  bool post_blocking(Job job);

  // Refuses new work, lets the work that is running finish, destroys every task and job that
  // has not finished (their destructors run on the calling thread) and joins all threads.
  // Idempotent. Must not be called from a thread of this runtime.
  void shutdown();
  bool stopping() const;

  std::size_t worker_count() const;
  bool driven() const;

  // The runtime's clock: time since the runtime was made (driven: only what advance() added).
  std::chrono::milliseconds now() const;

  // Driven runtimes only. Runs every task that can run until none can.
  void run_until_idle();
  // Moves the clock by `step`, firing the timers that fall due in deadline order (those of one
  // deadline in the order they were set), running the tasks each wakes before the next fires.
  void advance(std::chrono::milliseconds step);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::runtime
