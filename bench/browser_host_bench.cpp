// The browser host's relay: a 1 MiB frame from the browser through the host to the desktop
// program and back to the browser, beside the same bytes there and back over one socket pair
// (goal: at most 2x); and the host's run from its start to its introduction in the pipe, the
// process's own start included (goal: under 20 ms). For where the relay's time goes, the same four
// hops (the browser's pipes, the socket both ways) with a plain blocking copy of each whole frame
// in place of the host: what a relay that holds each frame whole costs without any code of its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <benchmark/benchmark.h>

#include "browser_host/browser_process.h"
#include "browser_host/frame_relay.h"
#include "browser_host/host_relay.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/system_pipes.h"
#include "os/simulated/system_processes.h"

extern char** environ;

namespace qm::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFrameBody = 1048576;

// A folder of the benchmark's own, removed with it.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "qm-host-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string framed(std::size_t size, char fill) {
  std::string out{static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                  static_cast<char>((size >> 16) & 0xFF), static_cast<char>(size >> 24)};
  out.append(size, fill);
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_exactly(int fd, std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into.data() + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool pipe_read(os::PipeConnection& connection, std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t got = 0;
  while (got < size) {
    auto n = connection.read({reinterpret_cast<std::uint8_t*>(into.data()) + got, size - got});
    if (!n || *n == 0) return false;
    got += *n;
  }
  return true;
}

bool pipe_write(os::PipeConnection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = connection.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!n || *n == 0) return false;
    bytes.remove_prefix(*n);
  }
  return true;
}

void frame_through_the_host(benchmark::State& state) {
  BenchFolder temp;
  os::SystemPipes pipes(temp.path() / "pipes");
  const std::string name = "\\\\.\\pipe\\relay-bench";
  auto instance = pipes.create_named_pipe(name, true);
  auto client = pipes.open_pipe(name);
  if (!instance || !client) return state.SkipWithError("no pipe");
  auto server = (*instance)->connect_named_pipe();
  if (!server) return state.SkipWithError("no connection");
  std::unique_ptr<os::PipeConnection> program = std::move(*server);
  int to_host[2], from_host[2];
  if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) return state.SkipWithError("no pipes");
  auto relay = std::async(std::launch::async, [&] {
    return browser_host::relay_frames(std::move(*client), {.input = to_host[0], .output = from_host[1]},
                                      "chrome-extension://bench/", 1);
  });
  std::string hello;
  (void)pipe_read(*program, hello, 4 + browser_host::host_hello_body("chrome-extension://bench/", 1).size());
  // The program echoes every frame.
  std::thread echo([&] {
    std::string frame;
    while (pipe_read(*program, frame, 4 + kFrameBody) && pipe_write(*program, frame)) {
    }
  });
  const std::string frame = framed(kFrameBody, 'f');
  std::string back;
  for (auto _ : state) {
    std::thread browser([&] { (void)write_all(to_host[1], frame); });
    if (!read_exactly(from_host[0], back, frame.size())) state.SkipWithError("the relay ended");
    browser.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  ::close(to_host[1]);
  (void)relay.get();
  program->disconnect();
  echo.join();
  for (int fd : {to_host[0], from_host[0], from_host[1]}) ::close(fd);
}
BENCHMARK(frame_through_the_host)->Unit(benchmark::kMillisecond)->UseRealTime();

void frame_over_one_socket_pair(benchmark::State& state) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return state.SkipWithError("no socket pair");
  std::thread echo([&] {
    std::string frame;
    while (read_exactly(pair[1], frame, 4 + kFrameBody) && write_all(pair[1], frame)) {
    }
  });
  const std::string frame = framed(kFrameBody, 'f');
  std::string back;
  for (auto _ : state) {
    std::thread browser([&] { (void)write_all(pair[0], frame); });
    if (!read_exactly(pair[0], back, frame.size())) state.SkipWithError("the pair ended");
    browser.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  ::shutdown(pair[0], SHUT_RDWR);
  echo.join();
  ::close(pair[0]);
  ::close(pair[1]);
}
BENCHMARK(frame_over_one_socket_pair)->Unit(benchmark::kMillisecond)->UseRealTime();

// The relay's four hops without the host: a thread per direction reads each whole frame (blocking,
// no poll) and writes it on, through pipes of the host's size and one socket pair.
void four_hops_without_the_host(benchmark::State& state) {
  int to_relay[2], from_relay[2], program[2];
  if (::pipe2(to_relay, O_CLOEXEC) != 0 || ::pipe2(from_relay, O_CLOEXEC) != 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, program) != 0)
    return state.SkipWithError("no pipes");
  for (int fd : {to_relay[0], from_relay[0]}) (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(browser_host::kToBrowserLimit));
  const auto pass_on = [](int from, int to) {
    std::string frame;
    while (read_exactly(from, frame, 4 + kFrameBody) && write_all(to, frame)) {
    }
  };
  std::thread up([&] { pass_on(to_relay[0], program[0]); });
  std::thread echo([&] { pass_on(program[1], program[1]); });
  std::thread down([&] { pass_on(program[0], from_relay[1]); });
  const std::string frame = framed(kFrameBody, 'f');
  std::string back;
  for (auto _ : state) {
    std::thread browser([&] { (void)write_all(to_relay[1], frame); });
    if (!read_exactly(from_relay[0], back, frame.size())) state.SkipWithError("the hops ended");
    browser.join();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  ::close(to_relay[1]);
  up.join();
  ::shutdown(program[0], SHUT_RDWR);
  echo.join();
  down.join();
  for (int fd : {to_relay[0], from_relay[0], from_relay[1], program[0], program[1]}) ::close(fd);
}
BENCHMARK(four_hops_without_the_host)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine's pipes, whose server here is this benchmark: it answers as the desktop program's
// file beside the host would.
class ServedAsTheProgram final : public os::Pipes {
 public:
  ServedAsTheProgram(fs::path folder, std::string server_image) : pipes_(std::move(folder)), image_(std::move(server_image)) {}
  std::expected<std::unique_ptr<os::PipeInstance>, std::uint32_t> create_named_pipe(std::string_view name,
                                                                                    bool first) override {
    return pipes_.create_named_pipe(name, first);
  }
  std::expected<std::unique_ptr<os::PipeConnection>, std::uint32_t> open_pipe(std::string_view name) override {
    return pipes_.open_pipe(name);
  }
  std::expected<std::string, std::uint32_t> process_image_path(std::uint32_t) override { return image_; }

 private:
  os::SystemPipes pipes_;
  std::string image_;
};

// The run's steps in this process: the process list, the pipe's name, the connection and its
// check, the introduction; the browser's input ends at once.
void run_to_the_introduction(benchmark::State& state) {
  BenchFolder temp;
  os::SystemProcesses processes;
  const auto own = processes.get_module_file_name();
  if (!own) return state.SkipWithError("no own path");
  ServedAsTheProgram pipes(temp.path() / "pipes", (fs::path(*own).parent_path() / "quillmere").string());
  const auto name = browser_host::host_pipe_name(processes);
  auto instance = pipes.create_named_pipe(*name, true);
  if (!instance) return state.SkipWithError("no pipe");
  int empty[2], out[2];
  for (auto _ : state) {
    if (::pipe2(empty, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return state.SkipWithError("no pipes");
    ::close(empty[1]);
    browser_host::HostSystem system{.processes = processes,
                                    .pipes = pipes,
                                    .wait = [](std::chrono::milliseconds) {},
                                    .report = [](std::string_view) {}};
    const int code = browser_host::run_host_relay(system, "chrome-extension://bench/", {empty[0], out[1]});
    if (code != 0) state.SkipWithError("the run failed");
    auto accepted = (*instance)->connect_named_pipe();
    auto next = pipes.create_named_pipe(*name, false);
    if (!accepted || !next) return state.SkipWithError("no client");
    instance = std::move(next);
    for (int fd : {empty[0], out[0], out[1]}) ::close(fd);
  }
}
BENCHMARK(run_to_the_introduction)->Unit(benchmark::kMillisecond)->UseRealTime();

// The executable's start to its end with no program to reach: the loader, the process list, the
// pipe's name and the refused open.
void process_start_to_exit(benchmark::State& state) {
  const auto own = fs::read_symlink("/proc/self/exe").parent_path();
  fs::path host;
  for (fs::path dir = own; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::exists(dir / "app" / "startup" / "quillmere-browser-host")) {
      host = dir / "app" / "startup" / "quillmere-browser-host";
      break;
    }
  if (host.empty()) return state.SkipWithError("the host program is not built");
  // A desktop of its own: no pipe there.
  BenchFolder temp;
  ::setenv("QUILLMERE_OS_ROOT", temp.path().c_str(), 1);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(host.c_str()), const_cast<char*>("chrome-extension://bench/"), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, environ) != 0) state.SkipWithError("no start");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}
BENCHMARK(process_start_to_exit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qm::bench

BENCHMARK_MAIN();
