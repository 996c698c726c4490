#pragma once

// `AsyncMutex`: a lock a task may hold across its waits (the node's rebind lock). Waiting tasks
// take it in the order they asked; a task abandoned while it waits (aborted, timed out) leaves
// the queue. Only the task type's declaration is needed here, so records may hold one.

#include <memory>
#include <optional>

#include "runtime/task_fwd.h"

namespace qm::runtime {

class Waiters;

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    ~Guard();

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_;
  };

  AsyncMutex();
  ~AsyncMutex();
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  Task<Guard> lock();
  std::optional<Guard> try_lock();

 private:
  void unlock();

  std::unique_ptr<Waiters> waiters_;
  bool locked_ = false;
};

}  // namespace qm::runtime
