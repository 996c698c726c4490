#include "runtime/blocking_pool.h"

#include "runtime/thread_start.h"

namespace qm::runtime {

BlockingPool::BlockingPool(std::string thread_name, std::size_t max_threads,
                           std::chrono::milliseconds keep_alive)
    : thread_name_(std::move(thread_name)), max_threads_(max_threads ? max_threads : 1), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::submit(Job job) {
  std::vector<std::jthread> retired;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;  // `job` dies with this call, unrun
    queue_.push_back(std::move(job));
    take_retired_locked(retired);
    // Each queued job wants a thread: start one when the idle threads are all spoken for.
    if (queue_.size() > idle_ && threads_.size() < max_threads_) start_thread_locked();
  }
  wake_.notify_one();
  return true;  // `retired` threads have left their loop; joining them here is immediate
}

void BlockingPool::start_thread_locked() {
  const std::size_t id = next_id_++;
  threads_.emplace(id, start_thread(thread_name_, [this, id] { worker_loop(id); }));
}

void BlockingPool::take_retired_locked(std::vector<std::jthread>& out) {
  for (std::size_t id : retired_) {
    auto it = threads_.find(id);
    if (it == threads_.end()) continue;
    out.push_back(std::move(it->second));
    threads_.erase(it);
  }
  retired_.clear();
}

void BlockingPool::worker_loop(std::size_t id) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke = wake_.wait_for(lock, keep_alive_, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    if (!woke) {
      retired_.push_back(id);  // the next submit or the shutdown joins this thread
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what the job captured goes before the lock is taken again
    lock.lock();
  }
}

void BlockingPool::shutdown() {
  std::deque<Job> unrun;
  std::map<std::size_t, std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    unrun.swap(queue_);
    threads.swap(threads_);
    retired_.clear();
  }
  wake_.notify_all();
  for (auto& [id, thread] : threads)
    if (thread.joinable()) thread.join();
  // Destroyed outside the lock: a job's captures may answer a caller or submit again (refused).
  unrun.clear();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size() - retired_.size();
}

}  // namespace qm::runtime
