// The program as a process: started like scripts/run starts it, without a display, over a
// temporary data folder. Each test ends only the processes it started, by their ids.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "testing/temp_env.h"

extern char** environ;

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program beside this test binary in the build tree.
std::optional<fs::path> program_path() {
  std::error_code ec;
  for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !dir.empty() && dir != dir.root_path();
       dir = dir.parent_path()) {
    const fs::path candidate = dir / "app" / "startup" / "quillmere";
    if (fs::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> environment_without_display() {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")) continue;
    out.emplace_back(entry);
  }
  return out;
}

pid_t spawn_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> env = environment_without_display();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The exit status of our child, or none when it did not end in time (it is then killed, by id).
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

std::string process_log_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for_log(const fs::path& log, std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process_log_text(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = program_path();
    if (!found) GTEST_SKIP() << "the program is not built beside the tests";
    program_ = *found;
  }
  fs::path log() const { return env_.data_dir() / "logs" / "quillmere.log"; }

  testing::TempEnv env_;
  fs::path program_;
};

TEST_F(ProgramProcessTest, RunsHeadlessUntilSigtermThenExitsZeroAfterTheCleanUp) {
  const pid_t first = spawn_program(program_, {"--bogus", "--demo", "\xff\xfe"});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(wait_for_log(log(), "][INFO][quillmere_lib::startup] ready", 60s)) << process_log_text(log());
  const std::string text = process_log_text(log());
  EXPECT_NE(text.find("no display: running with the headless shell"), std::string::npos);
  EXPECT_NE(text.find("1 argument(s) ignored"), std::string::npos);
  EXPECT_NE(text.find("seeded 10 demo clips"), std::string::npos);

  // A second start hands its arguments over and ends at once, without touching the data.
  const pid_t second = spawn_program(program_, {"--settings"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(wait_exit(second, 20s), 0);

  ASSERT_EQ(::kill(first, SIGTERM), 0);
  EXPECT_EQ(wait_exit(first, 30s), 0);
  EXPECT_NE(process_log_text(log()).find("exited with code 0"), std::string::npos) << process_log_text(log());
}

TEST_F(ProgramProcessTest, SigintCountsAsQuitToo) {
  const pid_t pid = spawn_program(program_, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_log(log(), "][quillmere_lib::startup] ready", 60s)) << process_log_text(log());
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  EXPECT_EQ(wait_exit(pid, 30s), 0);
}

TEST_F(ProgramProcessTest, DamagedDatabaseEndsTheStartWithCodeOneAndTheLogLine) {
  fs::create_directories(env_.data_dir());
  {
    std::ofstream db(env_.data_dir() / "quillmere.db", std::ios::binary);
    db << std::string(8192, 'x');
  }
  // No key while a database exists: it is set aside and the start goes on.
  const pid_t pid = spawn_program(program_, {});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_log(log(), "ready", 60s)) << process_log_text(log());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(pid, 30s), 0);

  // Now with the new key in place, a damaged database is fatal.
  {
    std::ofstream db(env_.data_dir() / "quillmere.db", std::ios::binary | std::ios::trunc);
    db << std::string(8192, 'x');
  }
  fs::remove(env_.data_dir() / "quillmere.db-wal");
  fs::remove(env_.data_dir() / "quillmere.db-shm");
  const pid_t failing = spawn_program(program_, {});
  ASSERT_GT(failing, 0);
  EXPECT_EQ(wait_exit(failing, 60s), 1);
  EXPECT_NE(process_log_text(log()).find("][ERROR][quillmere_lib::startup_guard] Quillmere could not start: "),
            std::string::npos)
      << process_log_text(log());
  EXPECT_TRUE(fs::exists(env_.data_dir() / "quillmere.db"));
}

}  // namespace
}  // namespace qm::app
