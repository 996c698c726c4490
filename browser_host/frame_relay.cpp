#include "browser_host/frame_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/utf8.h"
#include "browser_protocol/messages.h"
#include "os/pipes.h"
#include "os/system_errors.h"

namespace qm::browser_host {

namespace {

using browser_protocol::FrameError;
using FrameResult = std::expected<void, FrameError>;

std::string errno_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// The pipe's two halves over the one connection, whose reads and writes may run at once.
class PipeStream final : public browser_protocol::ByteReader, public browser_protocol::ByteWriter {
 public:
  explicit PipeStream(os::PipeConnection& connection) : connection_(connection) {}

  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    auto got = connection_.read(into);
    if (got) return *got;
    // The desktop program closed its end: the stream's end.
    if (got.error() == os::kErrorBrokenPipe) return 0;
    return std::unexpected(os::system_error_text(got.error()));
  }
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    auto took = connection_.write(bytes);
    if (!took) return std::unexpected(os::system_error_text(took.error()));
    return *took;
  }
  // Every write reaches the pipe as it is made.
  std::expected<void, std::string> flush() override { return {}; }

 private:
  os::PipeConnection& connection_;
};

// Ends every wait of the browser's streams once set; any thread.
class RelayStop {
 public:
  RelayStop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~RelayStop() {
    if (fd_ >= 0) ::close(fd_);
  }
  RelayStop(const RelayStop&) = delete;
  RelayStop& operator=(const RelayStop&) = delete;
  bool usable() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void set() {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

// One of the browser's streams, non-blocking while the relay holds it: a wait is a poll on the
// stream and on the stop.
class BrowserStream final : public browser_protocol::ByteReader, public browser_protocol::ByteWriter {
 public:
  BrowserStream(int fd, const RelayStop& stop) : fd_(fd), stop_(stop), flags_(::fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) (void)::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    // A pipe of the browser's that holds a whole frame towards the browser moves it in one wake
    // instead of sixteen; where the system refuses (or the stream is no pipe), it stays as it is.
    (void)::fcntl(fd_, F_SETPIPE_SZ, static_cast<int>(kToBrowserLimit));
  }
  ~BrowserStream() override {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) (void)::fcntl(fd_, F_SETFL, flags_);
  }
  BrowserStream(const BrowserStream&) = delete;
  BrowserStream& operator=(const BrowserStream&) = delete;

  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    while (true) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return std::unexpected(errno_text(errno));
      if (auto waited = wait(POLLIN); !waited) return std::unexpected(waited.error());
    }
  }
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    while (true) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return std::unexpected(errno_text(errno));
      if (auto waited = wait(POLLOUT); !waited) return std::unexpected(waited.error());
    }
  }
  // Nothing is held back: a write is on its way to the browser when it returns.
  std::expected<void, std::string> flush() override { return {}; }

 private:
  std::expected<void, std::string> wait(short events) {
    while (true) {
      pollfd ready[2] = {{fd_, events, 0}, {stop_.fd(), POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      if (ready[1].revents != 0) return std::unexpected(std::string("the relay stopped"));
      if (ready[0].revents != 0) return {};
    }
  }

  int fd_;
  const RelayStop& stop_;
  int flags_;
};

// The first direction to end decides; the other is then called off.
class FirstResult {
 public:
  void offer(FrameResult result) {
    {
      std::lock_guard lock(mutex_);
      if (!result_) result_ = std::move(result);
    }
    decided_.notify_all();
  }
  FrameResult wait() {
    std::unique_lock lock(mutex_);
    decided_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable decided_;
  std::optional<FrameResult> result_;
};

}  // namespace

std::string host_hello_body(std::string_view origin, std::uint32_t browser_pid) {
  return browser_protocol::write_host_hello(
      {.origin = utf8_lossy(origin), .browser_pid = browser_pid, .host_version = std::string(kHostVersion)});
}

FrameResult pump_frames(browser_protocol::ByteReader& reader, browser_protocol::ByteWriter& writer,
                        std::uint64_t limit) {
  while (true) {
    auto frame = browser_protocol::read_frame(reader, limit);
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (!*frame) return {};
    if (auto written = browser_protocol::write_frame(writer, **frame, limit); !written) return written;
  }
}

FrameResult relay_frames(std::unique_ptr<os::PipeConnection> connection, BrowserStreams browser,
                         std::string_view origin, std::uint32_t browser_pid) {
  PipeStream pipe(*connection);
  // Nothing is read from either side before the introduction is out; what the browser sends
  // meanwhile waits in its stream.
  if (auto hello = browser_protocol::write_frame(pipe, host_hello_body(origin, browser_pid), kToProgramLimit); !hello)
    return hello;
  RelayStop stop;
  if (!stop.usable()) return std::unexpected(FrameError{browser_protocol::FrameIo{errno_text(errno)}});
  BrowserStream input(browser.input, stop);
  BrowserStream output(browser.output, stop);
  FirstResult first;
  std::thread to_program([&] { first.offer(pump_frames(input, pipe, kToProgramLimit)); });
  std::thread to_browser([&] {
    // A browser that went away fails the write (EPIPE) instead of ending the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    first.offer(pump_frames(pipe, output, kToBrowserLimit));
  });
  FrameResult result = first.wait();
  // The other direction ends where it stands: its pipe wait by the disconnect, its browser wait
  // by the stop.
  stop.set();
  connection->disconnect();
  to_program.join();
  to_browser.join();
  return result;
}

}  // namespace qm::browser_host
