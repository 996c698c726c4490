#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::runtime {

// Threads for work that waits (database, files, clipboard, dialogs), so that the runtime's
// workers never do. A job gets a thread of its own when none is idle, up to `max_threads`;
// a thread idle for `keep_alive` ends, so a burst leaves no crowd of idle threads behind.
class BlockingPool {
 public:
  using Job = std::move_only_function<void()>;

  BlockingPool(std::string thread_name, std::size_t max_threads, std::chrono::milliseconds keep_alive);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues the job. False once shutdown has begun; the job is then destroyed unrun.
  bool submit(Job job);

  // Refuses new jobs, lets running jobs finish, destroys queued jobs unrun and joins every
  // thread. Called again, it does nothing. Must not be called from a thread of this pool.
  void shutdown();

  std::size_t thread_count() const;

 private:
  void worker_loop(std::size_t id);
  void start_thread_locked();
  void take_retired_locked(std::vector<std::jthread>& out);

  const std::string thread_name_;
  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::map<std::size_t, std::jthread> threads_;
  std::vector<std::size_t> retired_;
  std::size_t next_id_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qm::runtime
