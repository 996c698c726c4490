// The program as a process: started like scripts/run starts it, without a display, over a
// temporary data folder. Each test ends only the processes it started, by their ids.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "testing/temp_env.h"
#include "tests/support/program_process.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::file_text;
using testing::ProgramStart;
using testing::wait_for_exit;
using testing::wait_for_file_text;

class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::quillmere_program();
    if (!found) GTEST_SKIP() << "the program is not built beside the tests";
    program_ = *found;
  }
  fs::path log() const { return env_.data_dir() / "logs" / "quillmere.log"; }
  fs::path out() const { return env_.local_app_data().parent_path() / "stdout.txt"; }
  fs::path err() const { return env_.local_app_data().parent_path() / "stderr.txt"; }
  // `updates` leaves the desktop as it is (else the policy turns updates off first).
  pid_t spawn(std::vector<std::string> arguments, bool updates = false) {
    return testing::spawn_program(program_, ProgramStart{.arguments = std::move(arguments),
                                                        .display = false,
                                                        .standard_output = out(),
                                                        .standard_error = err(),
                                                        .environment = {},
                                                        .updates = updates});
  }
  bool wait_until_ready() { return wait_for_file_text(log(), "][INFO][quillmere_lib::startup] ready", 60s); }

  testing::TempEnv env_;
  fs::path program_;
};

TEST_F(ProgramProcessTest, RunsHeadlessUntilSigtermThenExitsZeroAfterTheCleanUp) {
  const pid_t first = spawn({"--demo", "\xff\xfe"});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  const std::string text = file_text(log());
  EXPECT_NE(text.find("no display: running with the headless shell"), std::string::npos);
  EXPECT_NE(text.find("1 argument(s) ignored"), std::string::npos);
  // The samples are stored once the start-up thread has judged the previous run.
  EXPECT_TRUE(wait_for_file_text(log(), "seeded 10 demo clips", 30s)) << file_text(log());

  // A second start hands its arguments over and ends at once, without touching the data.
  const pid_t second = spawn({"--settings"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_for_exit(second, 20s), 0);

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(first, 30s), 0);
  EXPECT_NE(file_text(log()).find("exited with code 0"), std::string::npos) << file_text(log());
}

// A headless run has no windows and no tray by design: its log says so once and tells of no
// window it failed to reach, and a new data folder tells of no history it emptied at the start.
TEST_F(ProgramProcessTest, AHeadlessRunLogsNoWindowItHasNotAndNoHistoryItNeverHad) {
  const pid_t run = spawn({});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  ASSERT_TRUE(wait_for_file_text(log(), "the headless shell has no windows", 30s)) << file_text(log());
  const std::string at_start = file_text(log());
  EXPECT_EQ(at_start.find("history emptied"), std::string::npos) << at_start;
  ASSERT_EQ(::kill(run, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(run, 30s), 0);
  const std::string text = file_text(log());
  for (const char* noise : {"is not a window", "queue window is missing", "the tray has no icon",
                            "the queue window could not be reached"})
    EXPECT_EQ(text.find(noise), std::string::npos) << noise << "\n" << text;
}

// Without a display the window shell's module is not loaded: no GTK, WebKit or GStreamer
// library is mapped into the running program, as its own memory map shows. The search index is
// rebuilt beside the start, and the log says when it is complete.
TEST_F(ProgramProcessTest, AHeadlessStartLoadsNoToolkitAndCompletesTheSearchIndexAfterReady) {
  const pid_t pid = spawn({"--demo"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  std::size_t objects = 0;
  while (std::getline(maps, line)) {
    auto slash = line.find('/');
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    ++objects;
    const std::string name = fs::path(line.substr(slash)).filename().string();
    for (const char* toolkit : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libgst", "quillmere-window-shell",
                                "libtesseract", "quillmere-text-recognition"})
      EXPECT_NE(name.rfind(toolkit, 0), 0u) << "loaded by a start without a display: " << name;
  }
  EXPECT_GT(objects, 0u);
  EXPECT_TRUE(wait_for_file_text(log(), "][INFO][quillmere_core::storage_impl::sqlite] search index complete after ", 60s))
      << file_text(log());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0);
}

// A data folder reached through a symbolic link once let a second process open the same
// database beside the first.
TEST_F(ProgramProcessTest, AStartThroughASymlinkedDataFolderHandsOverToTheRunningOne) {
  const pid_t first = spawn({});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  const fs::path linked = env_.local_app_data().parent_path() / "linked";
  fs::create_directory_symlink(env_.local_app_data(), linked);
  const pid_t second = testing::spawn_program(
      program_, ProgramStart{.arguments = {"--settings"},
                             .display = false,
                             .standard_output = out(),
                             .standard_error = err(),
                             .environment = {"LOCALAPPDATA=" + linked.string()}});
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_for_exit(second, 20s), 0);
  EXPECT_NE(file_text(err()).find("quillmere: Quillmere already runs on the data folder " + linked.string() +
                                  "/Quillmere; this start was handed over to it\n"),
            std::string::npos)
      << file_text(err());
  // The running instance took the switches (it has no window to show) and is the only one.
  EXPECT_TRUE(wait_for_file_text(log(), "the main window (settings view) is not shown", 10s)) << file_text(log());
  const std::string text = file_text(log());
  EXPECT_EQ(text.find("] ready\n"), text.rfind("] ready\n")) << text;
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(first, 30s), 0);
}

// A start in another network namespace cannot reach the running instance's endpoint (abstract
// names belong to the namespace); once it opened the database beside it.
TEST_F(ProgramProcessTest, AStartThatCannotReachTheHolderNamesItAndEnds) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
  const pid_t first = spawn({});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  const pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(99);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const int error = ::open(err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(error, STDERR_FILENO);
    ::execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
    ::_exit(98);
  }
  const std::optional<int> code = wait_for_exit(second, 30s);
  if (code == 99) GTEST_SKIP() << "no network namespace could be made here";
  EXPECT_EQ(code, 0);
  EXPECT_NE(file_text(err()).find("quillmere: the data folder " + env_.data_dir().string() + " is in use by process " +
                                  std::to_string(first) + ", which did not take this start's switches"),
            std::string::npos)
      << file_text(err());
  const std::string text = file_text(log());
  EXPECT_EQ(text.find("] ready\n"), text.rfind("] ready\n")) << text;
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(first, 30s), 0);
}

// A start with no byte free on the data folder's disk once ended with code 1, no log line and
// nothing on standard error.
TEST_F(ProgramProcessTest, ADataFolderThatIsAFileIsNamedAndTheStartEnds) {
  fs::create_directories(env_.local_app_data());
  std::ofstream(env_.data_dir()) << "not a folder";
  const pid_t pid = spawn({});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for_exit(pid, 20s), 1);
  EXPECT_NE(file_text(err()).find("quillmere: the data folder " + env_.data_dir().string() + " is a file, not a folder"),
            std::string::npos)
      << file_text(err());
  EXPECT_EQ(file_text(env_.data_dir()), "not a folder");

  // A file where a folder above it should be is named too, not only "Not a directory".
  fs::remove(env_.data_dir());
  fs::remove_all(env_.local_app_data());
  std::ofstream(env_.local_app_data()) << "not a folder either";
  const pid_t second = spawn({});
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_for_exit(second, 20s), 1);
  EXPECT_NE(file_text(err()).find("quillmere: the data folder " + env_.data_dir().string() + " cannot be made: " +
                                  env_.local_app_data().string() + " is a file, not a folder"),
            std::string::npos)
      << file_text(err());
}

TEST_F(ProgramProcessTest, AStartOnAFullDiskSaysTheDiskIsFull) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to mount a small file system of its own";
  const pid_t start = ::fork();
  ASSERT_GE(start, 0);
  if (start == 0) {
    // A mount namespace of its own: the full disk is seen by this start only, and goes with it.
    const fs::path disk = env_.local_app_data();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(99);
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(99);
    {
      std::ofstream fill(disk / "fill", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 64 && fill; ++i) fill << block;
    }
    const int error = ::open(err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(error, STDERR_FILENO);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
    ::_exit(98);
  }
  const std::optional<int> code = wait_for_exit(start, 60s);
  if (code == 99) GTEST_SKIP() << "no file system could be mounted here";
  EXPECT_EQ(code, 1);
  EXPECT_NE(file_text(err()).find("quillmere: Quillmere could not start: io: the disk is full; free some space on the "
                                  "disk of the data folder and try again"),
            std::string::npos)
      << file_text(err());
}

// SIGHUP (the terminal closed) once ended the process at once, skipping the exit path and leaving
// the database's write-ahead log behind.
TEST_F(ProgramProcessTest, SighupRunsTheExitPathLikeTheOtherQuitSignals) {
  for (const int signal : {SIGINT, SIGHUP}) {
    const pid_t pid = spawn({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until_ready()) << file_text(log());
    ASSERT_EQ(::kill(pid, signal), 0);
    EXPECT_EQ(wait_for_exit(pid, 30s), 0) << signal;
    EXPECT_NE(file_text(log()).find("exited with code 0"), std::string::npos) << signal << file_text(log());
    EXPECT_FALSE(fs::exists(env_.data_dir() / "quillmere.db-wal")) << signal;
    fs::remove(log());
  }
}

TEST_F(ProgramProcessTest, AStartOnATerminalNamesItsLogFileThere) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const pid_t pid = testing::spawn_program(program_, ProgramStart{.arguments = {},
                                                                  .display = false,
                                                                  .standard_output = out(),
                                                                  .standard_error = ::ptsname(terminal),
                                                                  .environment = {}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  pollfd ready{terminal, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 10000), 1);
  char said[512] = {};
  const ssize_t n = ::read(terminal, said, sizeof said - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(said, static_cast<std::size_t>(n)), "quillmere: logging to " + log().string() + "\r\n");
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0);
  ::close(terminal);
  // Without a terminal the line is not written.
  fs::remove(log());
  const pid_t quiet = spawn({});
  ASSERT_GT(quiet, 0);
  ASSERT_TRUE(wait_until_ready());
  ASSERT_EQ(::kill(quiet, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(quiet, 30s), 0);
  EXPECT_EQ(file_text(err()), "");
}

TEST_F(ProgramProcessTest, HelpVersionAndUnknownSwitchesPrintAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string on_stdout;
    std::string on_stderr;
  };
  const Case cases[] = {
      {{"--help"}, 0, "  --minimized ", ""},
      {{"-h", "--demo"}, 0, "  --uninstall-cleanup ", ""},
      {{"--version"}, 0, "Quillmere 0.2.3-beta (build ", ""},
      {{"--demo", "--bogus"}, 2, "", "quillmere: unknown switch \"--bogus\" (quillmere --help lists the switches)\n"},
      {{"-minimized"}, 2, "", "unknown switch \"-minimized\""},
      {{"--bogus", "--help"}, 0, "  --minimized ", ""},
      {{"--help", "--bogus"}, 0, "  --minimized ", ""},
  };
  for (const Case& c : cases) {
    const pid_t pid = spawn(c.arguments, true);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for_exit(pid, 20s), c.code) << c.arguments[0];
    const std::string printed = file_text(out());
    const std::string said = file_text(err());
    if (c.on_stdout.empty()) {
      EXPECT_EQ(printed, "") << c.arguments[0];
    } else {
      EXPECT_NE(printed.find(c.on_stdout), std::string::npos) << printed;
    }
    if (c.on_stderr.empty()) {
      EXPECT_EQ(said, "") << c.arguments[0];
    } else {
      EXPECT_NE(said.find(c.on_stderr), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(env_.data_dir())) << c.arguments[0];
    EXPECT_TRUE(!fs::exists(env_.os_root()) || fs::is_empty(env_.os_root())) << c.arguments[0];
  }
}

TEST_F(ProgramProcessTest, DamagedDatabaseEndsTheStartWithCodeOneTheLogLineAndTheMessageOnStandardError) {
  fs::create_directories(env_.data_dir());
  {
    std::ofstream db(env_.data_dir() / "quillmere.db", std::ios::binary);
    db << std::string(8192, 'x');
  }
  // No key while a database exists: it is set aside and the start goes on.
  const pid_t pid = spawn({});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until_ready()) << file_text(log());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_for_exit(pid, 30s), 0);

  // Now with the new key in place, a damaged database is fatal.
  {
    std::ofstream db(env_.data_dir() / "quillmere.db", std::ios::binary | std::ios::trunc);
    db << std::string(8192, 'x');
  }
  fs::remove(env_.data_dir() / "quillmere.db-wal");
  fs::remove(env_.data_dir() / "quillmere.db-shm");
  const pid_t failing = spawn({});
  ASSERT_GT(failing, 0);
  EXPECT_EQ(wait_for_exit(failing, 60s), 1);
  EXPECT_NE(file_text(log()).find("][ERROR][quillmere_lib::startup_guard] Quillmere could not start: "),
            std::string::npos)
      << file_text(log());
  const std::string said = file_text(err());
  EXPECT_TRUE(said.starts_with("quillmere: Quillmere could not start: ")) << said;
  EXPECT_NE(said.find("file is not a database"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(env_.data_dir() / "quillmere.db"));
}

}  // namespace
}  // namespace qm::app
