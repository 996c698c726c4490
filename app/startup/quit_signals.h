#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace qm::app {

// SIGTERM, SIGINT and SIGHUP count as the quit command: while this lives, their handler only writes a
// byte to a pipe, and a thread of its own calls `on_quit` for each, whichever thread the signal
// interrupted. Dropping it restores the default actions and ends the thread.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> on_quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::function<void()> on_quit_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::thread thread_;
};

}  // namespace qm::app
