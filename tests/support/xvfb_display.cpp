#include "tests/support/xvfb_display.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::testing {

namespace {

namespace fs = std::filesystem;

constexpr int kFirstDisplay = 100;
constexpr int kDisplays = 400;
constexpr int kTries = 20;
constexpr auto kStartLimit = std::chrono::seconds(15);

std::string lock_file(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }

bool in_use(int n) { return fs::exists(lock_file(n)) || fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); }

// The process that holds display `n`'s lock: a server takes it (its process id as text) before it
// listens, and a server that finds it taken ends without listening.
std::optional<pid_t> lock_holder(int n) {
  std::ifstream in(lock_file(n));
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

pid_t spawn_server(int n) {
  const std::string display = ":" + std::to_string(n);
  const char* argv[] = {"Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "1920x1080x24", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// True once the server listens; false when it ended first, when another server took the number
// (started between the check and this one's start, it holds the lock and listens while this one
// is still ending), or when it did not come up in time. Only a socket whose lock names this
// server is its own: two tests must never share a display.
bool wait_until_listening(pid_t pid, int n) {
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (const std::optional<pid_t> holder = lock_holder(n); holder && *holder != pid) break;
    if (fs::exists(socket) && lock_holder(n) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return false;
}

}  // namespace

std::unique_ptr<XvfbDisplay> XvfbDisplay::start() {
  int n = kFirstDisplay + static_cast<int>(getpid() % kDisplays);
  for (int tries = 0; tries < kTries; ++tries, n = kFirstDisplay + (n - kFirstDisplay + 1) % kDisplays) {
    if (in_use(n)) continue;
    const pid_t pid = spawn_server(n);
    if (pid <= 0) return nullptr;
    if (!wait_until_listening(pid, n)) continue;
    const std::string name = ":" + std::to_string(n);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    return std::unique_ptr<XvfbDisplay>(new XvfbDisplay(pid, name));
  }
  return nullptr;
}

void XvfbDisplay::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

XvfbDisplay::~XvfbDisplay() { stop(); }

}  // namespace qm::testing
