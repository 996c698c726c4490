#include "browser_host/frame_relay.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "os/simulated/system_pipes.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::browser_host {
namespace {

using browser_protocol::FrameError;
using RelayResult = std::expected<void, FrameError>;

const std::string kPipeName = "\\\\.\\pipe\\relay-test";

std::string framed(std::string_view body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                  static_cast<char>((size >> 16) & 0xFF), static_cast<char>(size >> 24)};
  out.append(body);
  return out;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Up to `size` bytes, fewer when the stream ends first.
std::string read_fd(int fd, std::size_t size) {
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out.data() + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

std::string read_pipe(os::PipeConnection& connection, std::size_t size) {
  std::string out(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    auto n = connection.read({reinterpret_cast<std::uint8_t*>(out.data()) + got, size - got});
    if (!n || *n == 0) break;
    got += *n;
  }
  out.resize(got);
  return out;
}

void write_pipe(os::PipeConnection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = connection.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(n && *n > 0);
    bytes.remove_prefix(*n);
  }
}

// A real pipe between the host's relay and a stand-in for the desktop program, and the browser's
// two streams as real pipes; the test plays the browser and the program.
class RelayFrames : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(::pipe2(to_host_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_host_, O_CLOEXEC), 0);
    auto instance = pipes_.create_named_pipe(kPipeName, true);
    ASSERT_TRUE(instance) << instance.error();
    auto client = pipes_.open_pipe(kPipeName);
    ASSERT_TRUE(client) << client.error();
    client_ = std::move(*client);
    auto server = (*instance)->connect_named_pipe();
    ASSERT_TRUE(server) << server.error();
    program_ = std::move(*server);
  }
  void TearDown() override {
    for (int* fd : {&to_host_[0], &to_host_[1], &from_host_[0], &from_host_[1]})
      if (*fd >= 0) ::close(*fd);
  }

  void start(std::string origin = "chrome-extension://test/", std::uint32_t browser_pid = 4242) {
    relay_ = std::async(std::launch::async, [this, origin, browser_pid] {
      return relay_frames(std::move(client_), {.input = to_host_[0], .output = from_host_[1]}, origin, browser_pid);
    });
  }
  // The browser closes its port: the host's standard input ends.
  void close_browser_input() {
    ::close(to_host_[1]);
    to_host_[1] = -1;
  }
  // Everything the host wrote to the browser once the relay is over.
  std::string browser_received_after_the_end() {
    ::close(from_host_[1]);
    from_host_[1] = -1;
    return read_fd(from_host_[0], 1 << 21);
  }
  RelayResult finished() { return relay_.get(); }
  void skip_hello() { (void)read_pipe(*program_, framed(host_hello_body("chrome-extension://test/", 4242)).size()); }

  testing::TempDir temp_;
  os::SystemPipes pipes_{temp_.path() / "pipes"};
  std::unique_ptr<os::PipeConnection> client_;
  std::unique_ptr<os::PipeConnection> program_;
  int to_host_[2] = {-1, -1};
  int from_host_[2] = {-1, -1};
  std::future<RelayResult> relay_;
};

TEST(HostHello, IsCompactWithTheOriginEscapedAndUtf8LeftAsItIs) {
  struct Case {
    std::string origin;
    std::string written;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"chrome-extension://abc/", R"("chrome-extension://abc/")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r\x01\x1f", R"("\b\t\n\f\r\u0001\u001f")"},
      {"/\xC3\xA9\xE2\x82\xAC", "\"/\xC3\xA9\xE2\x82\xAC\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_hello_body(c.origin, 4242),
              R"({"type":"hostHello","origin":)" + c.written + R"(,"browserPid":4242,"hostVersion":"0.2.3"})")
        << c.origin;
  }
}

// A writer that stops taking bytes (a program that stopped reading) until it is let go.
class StalledWriter final : public browser_protocol::ByteWriter {
 public:
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t>) override {
    std::unique_lock lock(mutex_);
    stalled_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return std::unexpected(std::string("the program went"));
  }
  std::expected<void, std::string> flush() override { return {}; }
  void wait_until_stalled() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stalled_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool released_ = false;
};

// Frames the reader hands out, counting what was taken.
class CountingReader final : public browser_protocol::ByteReader {
 public:
  explicit CountingReader(std::string bytes) : bytes_(std::move(bytes)) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min(into.size(), bytes_.size() - taken_);
    std::memcpy(into.data(), bytes_.data() + taken_, n);
    taken_ += n;
    return n;
  }
  std::size_t taken() const { return taken_; }

 private:
  std::string bytes_;
  std::atomic<std::size_t> taken_ = 0;
};

TEST(PumpFrames, HoldsOneFrameWhileTheWriterStalls) {
  const std::string frame = framed(std::string(1000, 'f'));
  CountingReader reader(frame + frame + frame);
  StalledWriter writer;
  std::thread pump([&] {
    const auto result = pump_frames(reader, writer, kToProgramLimit);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "the program went");
  });
  writer.wait_until_stalled();
  EXPECT_EQ(reader.taken(), frame.size());
  writer.release();
  pump.join();
  EXPECT_EQ(reader.taken(), frame.size());
}

TEST_F(RelayFrames, TheIntroductionComesFirstThenEveryFrameInOrderBothWays) {
  // Written before the pipe's relay starts: they wait in standard input behind the introduction.
  const std::string early = framed("{\"type\":\"hello\"}") + framed("") + framed("not json \xFF");
  write_all(to_host_[1], early);
  start("chrome-extension://x/", 77);
  const std::string hello = framed(R"({"type":"hostHello","origin":"chrome-extension://x/","browserPid":77,)"
                                   R"("hostVersion":"0.2.3"})");
  EXPECT_EQ(read_pipe(*program_, hello.size() + early.size()), hello + early);

  const std::string back = framed("{\"type\":\"welcome\"}") + framed("");
  write_pipe(*program_, back);
  EXPECT_EQ(read_fd(from_host_[0], back.size()), back);

  const std::string later = framed("after");
  write_all(to_host_[1], later);
  EXPECT_EQ(read_pipe(*program_, later.size()), later);

  close_browser_input();
  EXPECT_TRUE(finished());
  // The host let its end of the pipe go.
  EXPECT_EQ(read_pipe(*program_, 1), "");
}

// Each side's end, with the other side silent and still open: the relay returns, and says why.
TEST_F(RelayFrames, EitherSideEndingEndsBothDirections) {
  struct Case {
    const char* what;
    std::function<void(RelayFrames&)> end;
    std::optional<std::string> error;  // none: a clean end
  };
  const Case cases[] = {
      {"the browser closes its port", [](RelayFrames& t) { t.close_browser_input(); }, std::nullopt},
      {"the program closes between frames", [](RelayFrames& t) { t.program_->disconnect(); }, std::nullopt},
      {"the browser ends after 2 bytes",
       [](RelayFrames& t) {
         write_all(t.to_host_[1], "\x05\x00");
         t.close_browser_input();
       },
       "the stream ended inside a frame"},
      {"the program ends inside a body",
       [](RelayFrames& t) {
         write_pipe(*t.program_, framed("abcdef").substr(0, 7));
         t.program_->disconnect();
       },
       "the stream ended inside a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    start();
    skip_hello();
    c.end(*this);
    const RelayResult result = finished();
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(), *c.error);
    } else {
      EXPECT_TRUE(result) << result.error().text();
    }
    EXPECT_EQ(browser_received_after_the_end(), "");
  }
}

TEST_F(RelayFrames, AFrameOverTheLimitTowardsTheBrowserEndsTheRelayWithNothingWritten) {
  start();
  skip_hello();
  const std::string largest = framed(std::string(kToBrowserLimit, 'b'));
  // The host refuses the second frame by its length, before its body is sent.
  std::thread program([&] { write_pipe(*program_, largest + framed(std::string(kToBrowserLimit + 1, 'c')).substr(0, 4)); });
  EXPECT_EQ(read_fd(from_host_[0], largest.size()), largest);
  const RelayResult result = finished();
  program.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "a frame of 1048577 bytes is over the limit of 1048576");
  EXPECT_EQ(browser_received_after_the_end(), "");
}

TEST_F(RelayFrames, AFrameOverTheLimitTowardsTheProgramEndsTheRelay) {
  struct Case {
    std::string prefix;
    const char* text;
  };
  // One more than the limit, and the largest length a prefix holds (refused before any body).
  const Case cases[] = {
      {framed(std::string(kToProgramLimit + 1, 'x')).substr(0, 4), "a frame of 67108865 bytes is over the limit of 67108864"},
      {"\xFF\xFF\xFF\xFF", "a frame of 4294967295 bytes is over the limit of 67108864"},
  };
  const std::string largest = framed(std::string(kToProgramLimit, 'p'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    start();
    skip_hello();
    std::thread browser([&] { write_all(to_host_[1], largest + c.prefix); });
    EXPECT_TRUE(read_pipe(*program_, largest.size()) == largest);
    const RelayResult result = finished();
    browser.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), c.text);
  }
}

TEST_F(RelayFrames, AProgramThatIsGoneBeforeTheIntroductionFailsIt) {
  program_.reset();
  start();
  const RelayResult result = finished();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), os::system_error_text(os::kErrorNoData));
}

}  // namespace
}  // namespace qm::browser_host
