#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "platform/message_thread/one_shot.h"

namespace qm::os {
class Com;
class Threads;
}  // namespace qm::os

namespace qm::platform {

inline constexpr const char* kStaThreadName = "quillmere-sta";

// One worker thread in a single-threaded apartment that runs the jobs handed to it, one after
// the other in the order they were sent; objects of the component runtime made in its jobs live
// in its apartment. The owner starts it on first use; a start that failed is not tried again.
// When the owner goes, the jobs already sent still run, then the apartment is left and the
// thread ends; the owner waits for that, so nothing outlives the system it runs on. A job that
// throws ends the worker (see docs/decisions.md, "Message thread").
class StaThread {
 public:
  using Job = std::move_only_function<void()>;

  StaThread(os::Threads& threads, os::Com& com);
  ~StaThread();
  StaThread(const StaThread&) = delete;
  StaThread& operator=(const StaThread&) = delete;

  // False, at once and without running it, when there is no worker or it has ended.
  bool submit(Job job);
  bool on_worker() const;

  struct Queue;

 private:
  void start_sta_thread();

  os::Threads& threads_;
  os::Com& com_;
  std::once_flag started_;
  std::shared_ptr<Queue> queue_;  // none when the start failed
  std::optional<std::thread> thread_;
  std::atomic<std::thread::id> worker_id_{};
};

// The owners' reply pattern: runs `closure` on the worker and waits, without a time limit, for
// its value; none when the job could not run (no worker, or dropped unrun).
template <typename F>
auto call_on_sta(StaThread& sta, F&& closure) -> std::optional<std::invoke_result_t<F&>> {
  using Result = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<Result>, "a call answers a value");
  if (sta.on_worker()) return closure();
  OneShot<Result> reply;
  if (!sta.submit([&closure, sender = reply.sender()]() mutable { sender.send(closure()); })) return std::nullopt;
  return reply.receive();
}

}  // namespace qm::platform
