#include "browser_host/browser_process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "os/pipes.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/system_pipes.h"
#include "os/simulated/system_processes.h"
#include "os/system_errors.h"
#include "platform/browser_pipe/browser_pipe.h"
#include "testing/temp_env.h"

namespace qm::browser_host {
namespace {

using namespace std::chrono_literals;

class FindBrowserPid : public ::testing::Test {
 protected:
  // Starts the chain from the first name down, each the parent of the next, then the host.
  std::uint32_t start_chain(const std::vector<std::string>& names) {
    std::uint32_t parent = 0;
    for (const std::string& name : names) parent = start(name, parent);
    return start("quillmere-browser-host.exe", parent);
  }
  std::uint32_t start(const std::string& name, std::uint32_t parent, std::optional<std::uint32_t> id = std::nullopt) {
    os::ProgramStart program;
    program.image_path = "C:\\Programs\\" + name;
    program.process_id = id;
    program.parent_process_id = parent;
    return processes().start_program(program);
  }
  os::SimulatedProcesses& processes() { return desktop_.processes(); }

  testing::TempDir temp_;
  os::Desktop desktop_{temp_.path()};
};

TEST_F(FindBrowserPid, TakesTheNearestAncestorThatIsNoCommandInterpreter) {
  struct Case {
    std::vector<std::string> chain;  // from the browser down to the host's parent
    bool found;                      // the chain's first process
  };
  const std::vector<std::string> seven = {"cmd.exe", "CMD.EXE", "Cmd.exe", "cmd.EXE", "cmd.exe", "cmd.exe", "cmd.exe"};
  std::vector<std::string> with_seven = {"chrome.exe"};
  with_seven.insert(with_seven.end(), seven.begin(), seven.end());
  std::vector<std::string> with_eight = with_seven;
  with_eight.push_back("cmd.exe");
  const Case cases[] = {
      {{"chrome.exe"}, true},
      {{"chrome.exe", "cmd.exe"}, true},
      {{"chrome.exe", "cmd.exe", "CMD.EXE"}, true},
      {with_seven, true},
      {with_eight, false},
      // Longer or other names are no interpreter: such a parent is the browser.
      {{"cmd.exe.exe"}, true},
      {{"xcmd.exe"}, true},
      {{"cmd.com"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chain));
    const std::uint32_t first = start(c.chain.front(), 0);
    std::uint32_t parent = first;
    for (std::size_t i = 1; i < c.chain.size(); ++i) parent = start(c.chain[i], parent);
    const std::uint32_t host = start("quillmere-browser-host.exe", parent);
    EXPECT_EQ(find_browser_pid(processes(), host), c.found ? std::optional(first) : std::nullopt);
  }
  EXPECT_EQ(processes().open_handles(), 0u);
}

TEST_F(FindBrowserPid, AParentThatIsGoneOrWhoseIdANewerProcessTookIsNoBrowser) {
  const std::uint32_t gone = start("chrome.exe", 0);
  const std::uint32_t orphan = start("quillmere-browser-host.exe", gone);
  processes().exit_program(gone);
  EXPECT_EQ(find_browser_pid(processes(), orphan), std::nullopt);

  // The id comes back for a process started after the host.
  ASSERT_EQ(start("chrome.exe", 0, gone), gone);
  EXPECT_EQ(find_browser_pid(processes(), orphan), std::nullopt);
  EXPECT_EQ(find_browser_pid(processes(), 9999), std::nullopt);
}

TEST_F(FindBrowserPid, ALoopOfParentsEndsTheWalk) {
  const std::uint32_t a = start("cmd.exe", 404, 400);
  const std::uint32_t b = start("cmd.exe", a, 404);
  const std::uint32_t host = start("quillmere-browser-host.exe", b);
  EXPECT_EQ(find_browser_pid(processes(), host), std::nullopt);
}

// The machine's own processes: the test binary's parent started it, and it is no interpreter.
TEST(FindBrowserPidOnThisMachine, IsThisProcesssParent) {
  os::SystemProcesses processes;
  EXPECT_EQ(find_browser_pid(processes, processes.get_current_process_id()), static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ(processes.open_handles(), 0u);
}

// One name for both programs: the desktop program's server and the host on this machine.
TEST(HostPipeName, IsTheNameTheDesktopProgramServes) {
  testing::TempDir temp;
  os::Desktop desktop(temp.path());
  const platform::BrowserPipeSystem system{desktop.pipes(), desktop.processes(), desktop.session()};
  const auto served = platform::session_pipe_name(system);
  ASSERT_TRUE(served);
  EXPECT_EQ(host_pipe_name(desktop.processes()), *served);
  os::SystemProcesses machine;
  EXPECT_EQ(host_pipe_name(machine), *served);
}

TEST(IsAppServerPath, TakesOnlyTheDesktopProgramInTheHostsFolder) {
  struct Case {
    const char* server;
    const char* own;
    bool accepted;
  };
  const Case cases[] = {
      {"/opt/qm/quillmere", "/opt/qm/quillmere-browser-host", true},
      // Linux names and folders are case-sensitive: these are other files.
      {"/opt/qm/Quillmere", "/opt/qm/quillmere-browser-host", false},
      {"/opt/QM/quillmere", "/opt/qm/quillmere-browser-host", false},
      {"/opt/other/quillmere", "/opt/qm/quillmere-browser-host", false},
      {"/opt/qm/quillmere.exe", "/opt/qm/quillmere-browser-host", false},
      {"/opt/qm/quillmere-old", "/opt/qm/quillmere-browser-host", false},
      {"quillmere", "quillmere-browser-host", false},
      {"/opt/qm/", "/opt/qm/quillmere-browser-host", false},
      // The simulated desktop's Windows paths: folders in any case, the name in any ASCII case.
      {"C:\\Program Files\\Quillmere\\QUILLMERE.EXE", "c:\\program files\\quillmere\\quillmere-browser-host.exe", true},
      {"C:\\Program Files\\\xC3\x89" "crit\\quillmere.exe", "C:\\Program Files\\\xC3\xA9" "crit\\host.exe", true},
      {"C:\\Other\\quillmere.exe", "C:\\Program Files\\Quillmere\\quillmere-browser-host.exe", false},
      {"C:\\Program Files\\Quillmere\\quillmere.exe.bak", "C:\\Program Files\\Quillmere\\host.exe", false},
      {"C:\\Program Files\\Quillmere\\..", "C:\\Program Files\\Quillmere\\host.exe", false},
      {"C:\\quillmere.exe", "/opt/qm/quillmere-browser-host", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_app_server_path(c.server, c.own), c.accepted) << c.server << " / " << c.own;
}

TEST(ErrorKindName, NamesTheKindsOfTheWayToThePipe) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {2, "NotFound"},      {3, "NotFound"},      {5, "PermissionDenied"}, {109, "BrokenPipe"},
      {232, "BrokenPipe"},  {231, "Uncategorized"}, {31, "Uncategorized"},   {87, "InvalidInput"},
      {1460, "TimedOut"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(error_kind_name(code), name) << code;
}

// The machine's pipes, with the two things Linux cannot show here: a pipe that stays busy for a
// while (by the test's clock), and a server that runs as the desktop program's file.
class StandInPipes final : public os::Pipes {
 public:
  explicit StandInPipes(std::filesystem::path folder) : pipes_(std::move(folder)) {}

  std::expected<std::unique_ptr<os::PipeInstance>, std::uint32_t> create_named_pipe(std::string_view name,
                                                                                    bool first) override {
    return pipes_.create_named_pipe(name, first);
  }
  std::expected<std::unique_ptr<os::PipeConnection>, std::uint32_t> open_pipe(std::string_view name) override {
    ++attempts;
    if (now < busy_until) return std::unexpected(os::kErrorPipeBusy);
    return pipes_.open_pipe(name);
  }
  std::expected<std::string, std::uint32_t> process_image_path(std::uint32_t process_id) override {
    if (server_image) return *server_image;
    return pipes_.process_image_path(process_id);
  }

  std::chrono::milliseconds now{0};
  std::chrono::milliseconds busy_until{0};
  std::optional<std::expected<std::string, std::uint32_t>> server_image;
  int attempts = 0;

 private:
  os::SystemPipes pipes_;
};

class ConnectAppPipe : public ::testing::Test {
 protected:
  std::expected<std::unique_ptr<os::PipeConnection>, HostFailure> connect() {
    return connect_app_pipe(pipes_, kName, "/opt/qm/quillmere-browser-host", [this](std::chrono::milliseconds step) {
      ++waits_;
      pipes_.now += step;
    });
  }
  std::unique_ptr<os::PipeInstance> serve() {
    auto instance = pipes_.create_named_pipe(kName, true);
    EXPECT_TRUE(instance);
    return instance ? std::move(*instance) : nullptr;
  }

  const std::string kName = os::browser_pipe_name(os::kSignedInUserSid, os::kSignedInSessionId);
  testing::TempDir temp_;
  StandInPipes pipes_{temp_.path() / "pipes"};
  int waits_ = 0;
};

TEST_F(ConnectAppPipe, AMissingPipeFailsAtOnce) {
  auto connected = connect();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind, "NotFound");
  EXPECT_EQ(waits_, 0);
}

TEST_F(ConnectAppPipe, TheDesktopProgramBesideTheHostIsConnected) {
  auto instance = serve();
  pipes_.server_image = "/opt/qm/quillmere";
  auto connected = connect();
  ASSERT_TRUE(connected) << connected.error().message;
  EXPECT_EQ((*connected)->peer_process_id(), static_cast<std::uint32_t>(::getpid()));
}

// A socket bound first by another program (here the test itself), and a server that cannot be
// identified: nothing is said to either.
TEST_F(ConnectAppPipe, AnotherServerIsRefused) {
  auto instance = serve();
  struct Case {
    std::optional<std::expected<std::string, std::uint32_t>> image;  // none: the server's real file
    const char* kind;
  };
  const Case cases[] = {
      {std::nullopt, "PermissionDenied"},
      {"/opt/other/quillmere", "PermissionDenied"},
      {std::unexpected(os::kErrorAccessDenied), "Other"},
  };
  for (const Case& c : cases) {
    pipes_.server_image = c.image;
    auto connected = connect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().kind, c.kind);
  }
  pipes_.server_image = std::nullopt;
  EXPECT_EQ(connect().error().message, "the pipe is not served by Quillmere");
}

TEST_F(ConnectAppPipe, ABusyPipeIsTriedAfterEachOfTwentyWaits) {
  auto instance = serve();
  pipes_.server_image = "/opt/qm/quillmere";
  struct Case {
    std::chrono::milliseconds busy;
    bool connected;
    int waits;
  };
  const Case cases[] = {{1500ms, false, 20}, {500ms, true, 10}, {1000ms, true, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy.count());
    pipes_.now = 0ms;
    pipes_.busy_until = c.busy;
    pipes_.attempts = 0;
    waits_ = 0;
    auto connected = connect();
    EXPECT_EQ(connected.has_value(), c.connected);
    if (!connected) {
      EXPECT_EQ(connected.error().kind, "Uncategorized");
    }
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(pipes_.attempts, c.waits + 1);
  }
}

}  // namespace
}  // namespace qm::browser_host
