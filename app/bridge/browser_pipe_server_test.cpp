#include "app/bridge/browser_pipe_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/bridge/bridge_record.h"
#include "app/bridge/browser_connection.h"
#include "app/bridge/connection_threads.h"
#include "browser_protocol/frame.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/system_pipes.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// What the server handed on, for the test to wait for.
struct HandedOn {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::unique_ptr<platform::BrowserPipeConnection>> connections;

  // The next one, or null when none came within a generous limit (a broken server).
  std::unique_ptr<platform::BrowserPipeConnection> next() {
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(30), [this] { return !connections.empty(); })) return nullptr;
    auto out = std::move(connections.front());
    connections.erase(connections.begin());
    return out;
  }
};

// Fails the first wait for a client of each instance it makes while `failures` lasts, as a
// moment without file descriptors would.
class FailingPipes final : public os::Pipes {
 public:
  explicit FailingPipes(os::Pipes& real) : real_(real) {}
  std::atomic<int> failures{0};

  std::expected<std::unique_ptr<os::PipeInstance>, std::uint32_t> create_named_pipe(std::string_view name,
                                                                                    bool first) override {
    auto instance = real_.create_named_pipe(name, first);
    if (!instance) return instance;
    return std::unique_ptr<os::PipeInstance>(std::make_unique<Instance>(std::move(*instance), failures));
  }
  std::expected<std::unique_ptr<os::PipeConnection>, std::uint32_t> open_pipe(std::string_view name) override {
    return real_.open_pipe(name);
  }
  std::expected<std::string, std::uint32_t> process_image_path(std::uint32_t id) override {
    return real_.process_image_path(id);
  }

 private:
  class Instance final : public os::PipeInstance {
   public:
    Instance(std::unique_ptr<os::PipeInstance> real, std::atomic<int>& failures)
        : real_(std::move(real)), failures_(failures) {}
    std::expected<std::unique_ptr<os::PipeConnection>, std::uint32_t> connect_named_pipe() override {
      if (failures_.fetch_sub(1) > 0) return std::unexpected(os::kErrorTooManyOpenFiles);
      return real_->connect_named_pipe();
    }
    void cancel() override { real_->cancel(); }

   private:
    std::unique_ptr<os::PipeInstance> real_;
    std::atomic<int>& failures_;
  };
  os::Pipes& real_;
};

// A program of its own at `path`: the system's Python under the host program's name, which
// opens the pipe, writes one frame and waits for the pipe's end.
class HostProgram {
 public:
  explicit HostProgram(const fs::path& path) : path_(path) {
    fs::create_directories(path.parent_path());
    std::error_code error;
    const fs::path python = fs::canonical(kPython);
    fs::create_hard_link(python, path, error);
    if (error) fs::copy_file(python, path);
  }
  // Starts it against the socket of the pipe and returns its process id once it has connected,
  // so that a client the test adds after it is behind it in the pipe's queue.
  pid_t start(const fs::path& socket) {
    const std::string script =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX,socket.SOCK_STREAM)\n"
        "s.connect(sys.argv[1])\n"
        "sys.stdout.write('c');sys.stdout.flush()\n"
        "try:\n"
        "  s.sendall(b'\\x02\\x00\\x00\\x00hi')\n"
        "  s.recv(1)\n"
        "except OSError:\n"
        "  pass\n";
    int connected[2];
    if (::pipe(connected) != 0) return -1;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(connected[1], 1);
      ::execl(path_.c_str(), path_.c_str(), "-c", script.c_str(), socket.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(connected[1]);
    char byte = 0;
    const bool ok = ::read(connected[0], &byte, 1) == 1;
    ::close(connected[0]);
    EXPECT_TRUE(ok) << "the host program did not connect";
    return pid_;
  }
  // Runs a script of the test's to its end; what it printed.
  std::string run(const std::string& script, const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      std::vector<std::string> args{path_.string(), "-c", script};
      args.insert(args.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(path_.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return printed;
  }
  // It waits for the pipe's end, which a failing test may never bring.
  ~HostProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

 private:
  static constexpr const char* kPython = "/usr/bin/python3";
  fs::path path_;
  pid_t pid_ = -1;
};

class BrowserPipeServerTest : public ::testing::Test {
 protected:
  BrowserPipeServerTest() {
    parts_.system.emplace(platform::BrowserPipeSystem{pipes_, desktop_.processes(), desktop_.session()});
  }

  // The server as the program's own file at `program` would run it.
  std::unique_ptr<BrowserPipeServer> server_for(const fs::path& program) {
    BridgeParts parts = parts_;
    parts.own_program_path = [program]() -> std::expected<std::string, std::string> { return program.string(); };
    parts.app_version = "0.2.3";
    parts.run_connection = [this](std::unique_ptr<platform::BrowserPipeConnection> connection, const std::string&) {
      std::lock_guard lock(handed_.mutex);
      handed_.connections.push_back(std::move(connection));
      handed_.arrived.notify_all();
    };
    parts.accept_retry = std::chrono::milliseconds(5);
    return std::make_unique<BrowserPipeServer>(record_, std::move(parts));
  }

  fs::path socket_path() {
    return desktop_.pipes().folder() / ("Quillmere.Browser." + std::string(os::kSignedInUserSid) + "." +
                                        std::to_string(desktop_.session().session_id()));
  }

  // Opens the pipe from this process, whose file is the test binary.
  std::unique_ptr<platform::BrowserPipeConnection> connect_from_here() {
    auto name = platform::session_pipe_name(*parts_.system);
    auto client = desktop_.pipes().open_pipe(*name);
    EXPECT_TRUE(client);
    return client ? std::make_unique<platform::BrowserPipeConnection>(std::move(*client)) : nullptr;
  }

  qm::testing::TempDir root_;
  os::Desktop desktop_{root_.path()};
  FailingPipes pipes_{desktop_.pipes()};
  BridgeParts parts_;
  std::shared_ptr<BridgeRecord> record_ = std::make_shared<BridgeRecord>();
  HandedOn handed_;
  qm::testing::LogCapture log_;
};

using ReadResult = std::expected<std::optional<std::string>, browser_protocol::FrameError>;

TEST_F(BrowserPipeServerTest, TheHostProgramBesideTheProgramIsHandedOn) {
  const fs::path folder = root_.path() / "Quillmere";
  HostProgram host(folder / "quillmere-browser-host");
  auto server = server_for(folder / "quillmere");
  ASSERT_TRUE(server->start());
  EXPECT_TRUE(record_->pipe_served);

  const pid_t pid = host.start(socket_path());
  auto connection = handed_.next();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->client_process_id(), static_cast<std::uint32_t>(pid));
  EXPECT_EQ(browser_protocol::read_frame(*connection, browser_protocol::kIncomingFrameLimit),
            ReadResult(std::optional<std::string>("hi")));
  connection->disconnect();
}

TEST_F(BrowserPipeServerTest, AClientFromAnotherFileIsDisconnectedUnlogged) {
  struct Row {
    const char* what;
    fs::path host;
    fs::path program;
  };
  const Row rows[] = {
      {"the host program of another folder", root_.path() / "other" / "quillmere-browser-host",
       root_.path() / "Quillmere" / "quillmere"},
      // Linux file names are case-sensitive: a folder that differs in case is another folder.
      {"a folder differing in case", root_.path() / "Case" / "quillmere-browser-host",
       root_.path() / "case" / "quillmere"},
  };
  for (const Row& row : rows) {
    HostProgram host(row.host);
    auto server = server_for(row.program);
    ASSERT_TRUE(server->start()) << row.what;
    host.start(socket_path());
    // This test's own process is not the host program either, and queues behind the other: once
    // it is seen refused, the other was judged before it.
    auto ours = connect_from_here();
    std::uint8_t byte = 0;
    EXPECT_EQ(ours->read_some({&byte, 1}), 0u) << row.what;
    server->stop();
    std::lock_guard lock(handed_.mutex);
    EXPECT_TRUE(handed_.connections.empty()) << row.what;
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(BrowserPipeServerTest, ASecondProgramInTheSessionCannotServeThePipe) {
  auto first = server_for(root_.path() / "quillmere");
  ASSERT_TRUE(first->start());
  // Another desktop program of the same user and session, on the same pipe folder.
  os::SystemPipes second_pipes(desktop_.pipes().folder());
  BridgeParts parts;
  parts.system.emplace(platform::BrowserPipeSystem{second_pipes, desktop_.processes(), desktop_.session()});
  parts.own_program_path = [] { return std::expected<std::string, std::string>("/opt/quillmere"); };
  auto record = std::make_shared<BridgeRecord>();
  BrowserPipeServer second(record, std::move(parts));
  EXPECT_FALSE(second.start());
  EXPECT_FALSE(record->pipe_served);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "browser extension: the pipe stopped: Access is denied. (os error 5)"));
  EXPECT_TRUE(record_->pipe_served);
}

TEST_F(BrowserPipeServerTest, AFailedWaitForAClientIsTriedAgain) {
  const fs::path folder = root_.path() / "Quillmere";
  HostProgram host(folder / "quillmere-browser-host");
  pipes_.failures = 2;
  auto server = server_for(folder / "quillmere");
  ASSERT_TRUE(server->start());
  host.start(socket_path());
  auto connection = handed_.next();
  ASSERT_TRUE(connection);
  EXPECT_EQ(browser_protocol::read_frame(*connection, 64), ReadResult(std::optional<std::string>("hi")));
  connection->disconnect();
  EXPECT_TRUE(record_->pipe_served);
  EXPECT_TRUE(
      log_.contains("browser extension: waiting for the host program failed, trying again: "
                    "The system cannot open the file. (os error 4)"));
  EXPECT_FALSE(log_.contains("the pipe stopped"));
}

TEST_F(BrowserPipeServerTest, StoppingEndsTheWaitAndKeepsTheFlag) {
  auto server = server_for(root_.path() / "quillmere");
  ASSERT_TRUE(server->start());
  server->stop();
  EXPECT_TRUE(record_->pipe_served);  // the exit does not clear it
  EXPECT_FALSE(log_.contains("the pipe stopped"));
  auto after = desktop_.pipes().open_pipe(*platform::session_pipe_name(*parts_.system));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), os::kErrorFileNotFound);
}

// A host program that connects a thousand times in a row, each time introducing itself, saying
// hello and waiting for the welcome before it closes, as a browser restarting its extension in
// a loop would; the program's whole chain serves it: the pipe, the client check, a thread per
// connection and the handler.
TEST_F(BrowserPipeServerTest, AThousandConnectionsInARowAreEachWelcomedAndToldOfOnlyTwelveTimes) {
  const fs::path folder = root_.path() / "Quillmere";
  HostProgram host(folder / "quillmere-browser-host");
  auto threads = std::make_shared<ConnectionThreads>();
  ConnectionParts connection_parts;
  connection_parts.browser_key_for_pid = [](std::uint32_t) { return std::string("chrome.exe"); };
  BridgeParts parts = parts_;
  parts.own_program_path = [&] { return std::expected<std::string, std::string>((folder / "quillmere").string()); };
  parts.app_version = "0.2.3";
  parts.run_connection = [&](std::unique_ptr<platform::BrowserPipeConnection> connection, const std::string& version) {
    threads->start(std::move(connection), [&, version](platform::BrowserPipeConnection& c) {
      run_browser_connection(ConnectionPipe{c, c, [&c] { c.disconnect(); }}, version, *record_, connection_parts);
    });
  };
  record_->set_enabled(true);
  BrowserPipeServer server(record_, std::move(parts));
  ASSERT_TRUE(server.start());
  const auto tasks_before = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());

  const std::string script =
      "import socket,struct,sys\n"
      "def frame(b): return struct.pack('<I',len(b))+b\n"
      "def read(s,n):\n"
      "  d=b''\n"
      "  while len(d)<n:\n"
      "    c=s.recv(n-len(d))\n"
      "    if not c: raise EOFError\n"
      "    d+=c\n"
      "  return d\n"
      "welcomed=0\n"
      "for i in range(int(sys.argv[2])):\n"
      "  s=socket.socket(socket.AF_UNIX,socket.SOCK_STREAM)\n"
      "  s.settimeout(30)\n"
      "  s.connect(sys.argv[1])\n"
      "  s.sendall(frame(sys.argv[3].encode())+frame(sys.argv[4].encode()))\n"
      "  body=read(s,struct.unpack('<I',read(s,4))[0])\n"
      "  welcomed+=b'\"welcome\"' in body\n"
      "  s.close()\n"
      "print(welcomed)\n";
  const std::string printed =
      host.run(script, {socket_path().string(), "1000",
                        browser_protocol::write_host_hello({"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/", 4242, "1.0.0"}),
                        R"({"type":"hello","protocol":1,"minProtocol":1,"extensionVersion":"2.1","capabilities":[]})"});
  EXPECT_EQ(printed, "1000\n");

  // Each end is told once its handler saw the host close.
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    for (const auto& line : log_.lines()) n += line.message.find(text) != std::string::npos;
    return n;
  };
  for (int i = 0; i < 3000 && count("browser extension: a browser disconnected") < 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(count("browser extension: a browser disconnected"), 1000u);
  EXPECT_EQ(count(": a browser connected (extension 2.1, protocol 1)"), 12u);
  EXPECT_EQ(count("browsers connect again and again"), 1u);
  EXPECT_TRUE(record_->connection_snapshot().empty());
  // Ended connections' threads do not pile up: at most the last one waits to be joined.
  const auto tasks_after = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
  EXPECT_LE(tasks_after, tasks_before + 2);
  server.stop();
  threads->stop();
}

}  // namespace
}  // namespace qm::app
