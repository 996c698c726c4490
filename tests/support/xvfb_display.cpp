#include "tests/support/xvfb_display.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

bool in_use(int n) {
  return fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists("/tmp/.X11-unix/X" + std::to_string(n));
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

// True once the server listens; false when it ended first (another server took the number) or
// did not come up in time.
bool wait_until_listening(pid_t pid, int n) {
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (fs::exists(socket)) return true;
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
