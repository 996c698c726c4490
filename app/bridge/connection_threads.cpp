#include "app/bridge/connection_threads.h"

#include "base/thread_name.h"

namespace qm::app {

ConnectionThreads::~ConnectionThreads() { stop(); }

void ConnectionThreads::start(std::unique_ptr<platform::BrowserPipeConnection> connection, Run run) {
  std::list<Task> ended;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      connection->disconnect();
      return;
    }
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      auto next = std::next(it);
      if (it->done) ended.splice(ended.end(), tasks_, it);
      it = next;
    }
    auto& task = tasks_.emplace_back();
    task.connection = std::move(connection);
    task.thread = std::thread([this, &task, run = std::move(run)] {
      set_current_thread_name("browser-conn");
      run(*task.connection);
      // The pipe closes as the conversation ends, not when the thread is joined.
      std::lock_guard lock(mutex_);
      task.connection.reset();
      task.done = true;
    });
  }
  // Ended threads are joined outside the lock their last step takes.
  for (auto& old : ended) old.thread.join();
}

void ConnectionThreads::stop() {
  std::list<Task> all;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto& task : tasks_)
      if (!task.done) task.connection->disconnect();
    all.splice(all.end(), tasks_);
  }
  for (auto& task : all) task.thread.join();
}

}  // namespace qm::app
