#include "testing/private_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace qm::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No activation: the only Secret Service on this bus is the daemon started here.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@RUN@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>@REFUSE@
</busconfig>
)";

struct Child {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int stdin_fd = -1;
  int stdout_fd = -1;
  fs::path output;  // stdout (unless stdout_fd) and stderr go here
  bool own_group = false;
};

// The child's pid, or the error of starting it.
pid_t spawn_child(const Child& child, std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (child.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, child.stdin_fd, 0);
  posix_spawn_file_actions_addopen(&actions, 2, child.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (child.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, child.stdout_fd, 1);
  else posix_spawn_file_actions_adddup2(&actions, 2, 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (child.own_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> argv;
  for (const auto& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : child.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) {
    error = child.argv[0] + ": " + std::strerror(failed) + " (scripts/setup installs it)";
    return -1;
  }
  return pid;
}

// Waits for our child to end; true when it did within `limit`.
bool reap(pid_t pid, std::chrono::milliseconds limit, int* status = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int s = 0;
    const pid_t got = ::waitpid(pid, &s, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) {
      if (status) *status = s;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// One line from `fd`, waiting at most `limit` for it.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

std::string variable(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

}  // namespace

PrivateKeyring::PrivateKeyring(fs::path home, KeyringOptions options) : home_(std::move(home)) {
  std::error_code ec;
  for (const fs::path& dir : {home_, home_ / "run", home_ / ".local" / "share", home_ / ".config", home_ / ".cache"})
    fs::create_directories(dir, ec);
  fs::permissions(home_ / "run", fs::perms::owner_all, ec);
  if (start_bus(options.refuse_searches) && options.daemon) start_daemon(options.password);
}

PrivateKeyring::~PrivateKeyring() { stop(); }

bool PrivateKeyring::start_bus(bool refuse_searches) {
  std::string config = kBusConfig;
  config.replace(config.find("@RUN@"), 5, (home_ / "run").string());
  config.replace(config.find("@REFUSE@"), 8,
                 refuse_searches ? "\n  <policy context=\"mandatory\">\n    <deny send_destination=\"org.freedesktop.secrets\" "
                                   "send_interface=\"org.freedesktop.Secret.Service\" send_member=\"SearchItems\"/>\n  </policy>"
                                 : "");
  const fs::path config_file = home_ / "bus.conf";
  std::ofstream(config_file) << config;

  int hold[2], out[2];
  if (::pipe2(hold, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  Child bus;
  bus.argv = {"dbus-run-session", "--config-file=" + config_file.string(), "--", "sh", "-c",
              "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"};
  bus.env = {"PATH=" + variable("PATH", "/usr/bin:/bin"), "HOME=" + home_.string()};
  bus.stdin_fd = hold[0];
  bus.stdout_fd = out[1];
  bus.output = home_ / "bus.log";
  bus.own_group = true;
  bus_pid_ = spawn_child(bus, error_);
  ::close(hold[0]);
  ::close(out[1]);
  bus_hold_ = hold[1];
  if (bus_pid_ < 0) {
    ::close(out[0]);
    return false;
  }
  auto address = read_line(out[0], 20s);
  ::close(out[0]);
  if (!address || address->empty()) {
    error_ = "dbus-run-session gave no bus address (see " + bus.output.string() + ")";
    return false;
  }
  bus_address_ = *address;
  return true;
}

bool PrivateKeyring::start_daemon(const std::optional<std::string>& password) {
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  Child daemon;
  daemon.argv = {"gnome-keyring-daemon", "--foreground", "--components=secrets"};
  if (password) daemon.argv.push_back("--unlock");
  daemon.env = {"PATH=" + variable("PATH", "/usr/bin:/bin"),
                "HOME=" + home_.string(),
                "XDG_DATA_HOME=" + (home_ / ".local" / "share").string(),
                "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
                "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  daemon.stdin_fd = in[0];
  daemon.output = home_ / "keyring.log";
  daemon_pid_ = spawn_child(daemon, error_);
  ::close(in[0]);
  if (password && daemon_pid_ >= 0) (void)!::write(in[1], password->data(), password->size());
  ::close(in[1]);
  if (daemon_pid_ < 0) return false;

  // Ready once it owns the Secret Service's name on the bus.
  Child wait;
  wait.argv = {"gdbus", "wait", "--address", bus_address_, "--timeout", "20", "org.freedesktop.secrets"};
  wait.env = {"PATH=" + variable("PATH", "/usr/bin:/bin"), "HOME=" + home_.string()};
  wait.output = home_ / "wait.log";
  const pid_t waiter = spawn_child(wait, error_);
  if (waiter < 0) return false;
  int status = 0;
  if (!reap(waiter, 30s, &status)) {
    ::kill(waiter, SIGKILL);
    reap(waiter, 10s);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "gnome-keyring-daemon did not take the Secret Service's name (see " + daemon.output.string() + ")";
    return false;
  }
  return true;
}

void PrivateKeyring::stop() {
  if (daemon_pid_ > 0) {
    ::kill(daemon_pid_, SIGTERM);
    if (!reap(daemon_pid_, 10s)) {
      ::kill(daemon_pid_, SIGKILL);
      reap(daemon_pid_, 10s);
    }
    daemon_pid_ = -1;
  }
  if (bus_hold_ >= 0) {
    ::close(bus_hold_);  // the bus's own child reads it: at its end the bus ends
    bus_hold_ = -1;
  }
  if (bus_pid_ > 0) {
    if (!reap(bus_pid_, 10s)) {
      ::kill(-bus_pid_, SIGKILL);  // the group this process leads: the session and its bus
      reap(bus_pid_, 10s);
    }
    bus_pid_ = -1;
  }
}

}  // namespace qm::testing
