#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/browser_pipe/browser_pipe.h"

namespace qm::app {

// The threads of the host program's connections, one each, kept so the exit can end them: a
// stop disconnects every connection still running and joins its thread. Threads that ended are
// joined at the next start, so a stream of connections does not pile them up.
class ConnectionThreads {
 public:
  using Run = std::function<void(platform::BrowserPipeConnection&)>;

  ConnectionThreads() = default;
  ~ConnectionThreads();  // stop()
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // Runs `run` over the connection on a thread of its own; after a stop the connection is
  // closed at once instead.
  void start(std::unique_ptr<platform::BrowserPipeConnection> connection, Run run);
  void stop();

 private:
  struct Task {
    std::unique_ptr<platform::BrowserPipeConnection> connection;
    std::thread thread;
    bool done = false;  // under `mutex_`
  };
  std::mutex mutex_;
  bool stopped_ = false;
  std::list<Task> tasks_;
};

}  // namespace qm::app
