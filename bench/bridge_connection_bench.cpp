// The bridge's connection beside its floor. 10,000 "fieldMoved" frames written by the host's side
// of a Unix-domain socket pair and taken by the connection handler (frame read, parse, checks,
// the registry's entry, the event sink down to the field watch's note) beside a bare echo of the
// same frames over a socket pair (each frame read whole and written back): goal at most 2x.
// Hello to welcome, from the connect to the welcome read back: goal within 20 ms.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/bridge/bridge_state.h"
#include "app/bridge/browser_connection.h"
#include "app/bridge/field_reports.h"
#include "app/bridge/note_browser.h"
#include "browser_protocol/frame.h"
#include "browser_protocol/messages.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"

namespace {

namespace bp = qm::browser_protocol;

// One end of a socket pair as both halves of a frame stream.
class SocketStream final : public bp::ByteReader, public bp::ByteWriter {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  ~SocketStream() override { ::close(fd_); }
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    return static_cast<std::size_t>(n);
  }
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    return static_cast<std::size_t>(n);
  }
  std::expected<void, std::string> flush() override { return {}; }
  void shut() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

constexpr int kFrames = 10'000;
constexpr std::uint64_t kBrowserWindow = 0x10010;
constexpr std::uint32_t kBrowserPid = 4242;

std::string frame_of(std::string_view body) {
  std::string frame(4, '\0');
  const auto size = static_cast<std::uint32_t>(body.size());
  std::memcpy(frame.data(), &size, 4);
  frame += body;
  return frame;
}

// The 10,000 frames as one run of bytes, each a field moved a pixel further.
std::string moved_frames() {
  std::string all;
  for (int i = 0; i < kFrames; ++i)
    all += frame_of(fmt::format(R"({{"type":"fieldMoved","rect":{{"x":{},"y":340,"width":280,"height":32,"scale":1.25}}}})",
                                i % 500));
  return all;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool write_all(SocketStream& stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = stream.write_some({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!n || *n == 0) return false;
    bytes.remove_prefix(*n);
  }
  return true;
}

bool read_all(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, into + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The program's end of a connection: the handler on its thread, its sink the bridge's own
// (note_browser) with the field watch's ports counting the notes that arrive.
class BridgeEnd {
 public:
  BridgeEnd() {
    std::filesystem::create_directories(folder_);
    store_ = std::make_shared<qm::JsonSettingsStore>(folder_ / "settings.json", qm::AppSettings{});
    qm::app::NoteBrowserPorts ports;
    ports.settings = [this] { return store_; };
    ports.now_seconds = [] { return std::int64_t{1'700'000'000}; };
    qm::app::FieldReportPorts& fields = ports.fields;
    fields.foreground_window = [] { return std::optional<std::uint64_t>(kBrowserWindow); };
    fields.process_of_window = [](std::uint64_t) { return std::optional<std::uint32_t>(kBrowserPid); };
    fields.find_caret_child = [](std::uint64_t) {
      return std::optional<qm::app::CaretChild>({kBrowserWindow + 1, qm::core::ScreenRect{0, 100, 1600, 900}});
    };
    fields.watch_view = [] { return qm::app::FieldWatchView{kBrowserWindow, 3, true}; };
    fields.watch_listener = [this](const qm::app::FieldWatchNote&) {
      if (notes_.fetch_add(1) + 1 == wanted_.load()) {
        std::lock_guard lock(mutex_);
        done_.notify_all();
      }
    };
    state_.set_sink(qm::app::note_browser(std::move(ports), state_));
    state_.set_enabled(true);
    parts_.browser_key_for_pid = [](std::uint32_t) { return std::string("chrome.exe"); };
  }
  ~BridgeEnd() { std::filesystem::remove_all(folder_); }

  // Runs the handler over a new socket pair; the host's end is returned.
  std::unique_ptr<SocketStream> connect() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return nullptr;
    program_ = std::make_unique<SocketStream>(fds[0]);
    handler_ = std::jthread([this] {
      qm::app::ConnectionPipe pipe{*program_, *program_, [this] { program_->shut(); }};
      qm::app::run_browser_connection(pipe, "1.0.0", state_, parts_);
    });
    return std::make_unique<SocketStream>(fds[1]);
  }
  void join() {
    if (handler_.joinable()) handler_.join();
  }
  void expect_notes(int count) {
    notes_.store(0);
    wanted_.store(count);
  }
  bool wait_notes() {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [this] { return notes_.load() >= wanted_.load(); });
  }

 private:
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / fmt::format("bridge-bench-{}", ::getpid());
  std::shared_ptr<qm::JsonSettingsStore> store_;
  qm::app::BridgeState state_;
  qm::app::ConnectionParts parts_;
  std::unique_ptr<SocketStream> program_;
  std::jthread handler_;
  std::atomic<int> notes_{0};
  std::atomic<int> wanted_{-1};
  std::mutex mutex_;
  std::condition_variable done_;
};

const std::string kHostHello =
    bp::write_host_hello({"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/", kBrowserPid, "1.0.0"});
constexpr const char* kHello = R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"2.1","capabilities":[]})";

// The opening and the reports that make the connection's field reportable.
bool open(SocketStream& host) {
  for (const char* body : {kHostHello.c_str(), kHello}) {
    if (!bp::write_frame(host, body, bp::kIncomingFrameLimit)) return false;
  }
  auto welcome = bp::read_frame(host, bp::kOutgoingFrameLimit);
  return welcome && *welcome && welcome->value().find("\"welcome\"") != std::string::npos;
}

void field_moved_through_the_bridge(benchmark::State& state) {
  const std::string frames = moved_frames();
  BridgeEnd bridge;
  auto host = bridge.connect();
  if (!host || !open(*host)) {
    state.SkipWithError("no welcome");
    return;
  }
  const char* reports[] = {
      R"({"type":"focus","focused":true})",
      R"({"type":"tab","permitted":true,"domain":"example.com"})",
      R"({"type":"fieldFocus","field":{"ref":7,"control":"edit","empty":true,"rect":{"x":1,"y":2,"width":3,"height":4,"scale":1}}})",
  };
  for (const char* body : reports) (void)bp::write_frame(*host, body, bp::kIncomingFrameLimit);
  for (auto _ : state) {
    bridge.expect_notes(kFrames);
    if (!write_all(*host, frames) || !bridge.wait_notes()) {
      state.SkipWithError("the notes did not all come");
      break;
    }
  }
  host->shut();
  bridge.join();
  state.counters["frames"] = kFrames;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void bare_socket_echo(benchmark::State& state) {
  const std::string frames = moved_frames();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  // Each frame read whole, then written back.
  std::jthread echo([fd = fds[0]] {
    std::string body;
    while (true) {
      std::uint32_t size = 0;
      if (!read_all(fd, reinterpret_cast<char*>(&size), 4)) return;
      body.resize(size);
      if (!read_all(fd, body.data(), size)) return;
      if (!write_all(fd, frame_of(body))) return;
    }
  });
  std::string back(frames.size(), '\0');
  for (auto _ : state) {
    std::jthread writer([&] { (void)write_all(fds[1], frames); });
    if (!read_all(fds[1], back.data(), back.size())) {
      state.SkipWithError("the echo broke");
      break;
    }
  }
  ::shutdown(fds[1], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  state.counters["frames"] = kFrames;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void hello_to_welcome(benchmark::State& state) {
  BridgeEnd bridge;
  for (auto _ : state) {
    auto host = bridge.connect();
    if (!host || !open(*host)) {
      state.SkipWithError("no welcome");
      break;
    }
    state.PauseTiming();
    host->shut();
    bridge.join();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(field_moved_through_the_bridge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_socket_echo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(hello_to_welcome)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
