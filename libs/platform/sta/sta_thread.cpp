#include "platform/sta/sta_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>

#include "base/log.h"
#include "os/com.h"
#include "os/threads.h"
#include "platform/message_thread/panic_text.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::sta";

}  // namespace

// The job channel: any number of senders (the owner's submissions), one receiver (the worker).
struct StaThread::Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  bool closed = false;  // the owner went: no more jobs will come
  bool ended = false;   // the worker is gone: none will be taken
};

namespace {

void sta_job_loop(std::shared_ptr<StaThread::Queue> queue, os::Com& com) {
  const std::int32_t initialised = com.co_initialize_ex(os::kCoinitApartmentThreaded);
  for (;;) {
    StaThread::Job job;
    {
      std::unique_lock lock(queue->mutex);
      queue->ready.wait(lock, [&] { return !queue->jobs.empty() || queue->closed; });
      if (queue->jobs.empty()) break;
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      log::get(kLogTarget).error("a job panicked on the STA thread and ended it: {}", panic_text(std::current_exception()));
      break;
    }
  }
  std::deque<StaThread::Job> dropped;
  {
    std::lock_guard lock(queue->mutex);
    queue->ended = true;
    dropped.swap(queue->jobs);
  }
  dropped.clear();
  if (initialised >= 0) com.co_uninitialize();
}

}  // namespace

StaThread::StaThread(os::Threads& threads, os::Com& com) : threads_(threads), com_(com) {}

void StaThread::start_sta_thread() {
  auto queue = std::make_shared<Queue>();
  auto thread = threads_.create_thread(kStaThreadName, [this, queue, &com = com_] {
    worker_id_ = std::this_thread::get_id();
    sta_job_loop(queue, com);
  });
  if (!thread) {
    log::get(kLogTarget).warn("the STA thread could not be started: {}", thread.error());
    return;
  }
  queue_ = std::move(queue);
  thread_ = std::move(*thread);
}

bool StaThread::submit(Job job) {
  std::call_once(started_, [this] { start_sta_thread(); });
  if (!queue_) return false;
  std::unique_lock lock(queue_->mutex);
  if (queue_->ended || queue_->closed) {
    lock.unlock();
    job = nullptr;
    return false;
  }
  queue_->jobs.push_back(std::move(job));
  queue_->ready.notify_one();
  return true;
}

bool StaThread::on_worker() const { return worker_id_.load() == std::this_thread::get_id(); }

StaThread::~StaThread() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    queue_->ready.notify_one();
  }
  if (on_worker())
    thread_->detach();  // the last owner went inside a job
  else
    thread_->join();
}

}  // namespace qm::platform
