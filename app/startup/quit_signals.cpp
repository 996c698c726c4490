#include "app/startup/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/thread_name.h"

namespace qm::app {

namespace {

// The write end of the watcher's pipe; the handler only writes one byte to it, which is all a
// signal handler may safely do.
std::atomic<int> quit_signal_pipe{-1};

// SIGHUP too: a closed terminal ends the program through the same exit path.
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void on_quit_signal(int) {
  const int saved = errno;
  const int fd = quit_signal_pipe.load();
  const char byte = 'q';
  if (fd >= 0) (void)::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_quit) : on_quit_(std::move(on_quit)) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  quit_signal_pipe.store(write_fd_);
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
  thread_ = std::thread([this] {
    set_current_thread_name("quillmere-quit-signals");
    while (true) {
      pollfd pfd{read_fd_, POLLIN, 0};
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) return;
      char bytes[16];
      const ssize_t n = ::read(read_fd_, bytes, sizeof bytes);
      if (n <= 0) continue;
      if (stopping_.load()) return;
      on_quit_();
    }
  });
}

QuitSignals::~QuitSignals() {
  if (!thread_.joinable()) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
  quit_signal_pipe.store(-1);
  stopping_.store(true);
  const char byte = 's';
  (void)::write(write_fd_, &byte, 1);
  thread_.join();
  ::close(read_fd_);
  ::close(write_fd_);
}

}  // namespace qm::app
