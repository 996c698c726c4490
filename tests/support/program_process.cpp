#include "tests/support/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "os/registry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"

extern char** environ;

namespace qm::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<fs::path> quillmere_program() {
  std::error_code ec;
  for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !dir.empty() && dir != dir.root_path();
       dir = dir.parent_path()) {
    const fs::path candidate = dir / "app" / "startup" / "quillmere";
    if (fs::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> program_environment(const ProgramStart& start) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry_name(entry);
    if (!start.display && (name == "DISPLAY" || name == "WAYLAND_DISPLAY")) continue;
    if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "XDG_RUNTIME_DIR") continue;
    bool replaced = false;
    for (const std::string& extra : start.environment) replaced = replaced || entry_name(extra) == name;
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), start.environment.begin(), start.environment.end());
  // A test's program keeps its sync node on loopback unless the test names another address.
  bool sync_address = false;
  for (const std::string& entry : out) sync_address = sync_address || entry_name(entry) == "QUILLMERE_SYNC_ADDRESS";
  if (!sync_address) out.emplace_back("QUILLMERE_SYNC_ADDRESS=127.0.0.1");
  return out;
}

void add_output(posix_spawn_file_actions_t& actions, int fd, const fs::path& file) {
  const std::string path = file.empty() ? std::string("/dev/null") : file.string();
  posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// The policy value that manages updates, in the machine hive of the desktop under `root`.
void switch_updates_off(const fs::path& root) {
  os::Desktop desktop(root);
  desktop.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableAutoUpdate", 1);
}

}  // namespace

pid_t spawn_program(const fs::path& program, const ProgramStart& start, const fs::path& standard_input) {
  std::vector<std::string> env = program_environment(start);
  if (!start.updates) {
    // Only a desktop the test named: the user's own is never touched.
    for (const std::string& entry : env)
      if (entry_name(entry) == "QUILLMERE_OS_ROOT") switch_updates_off(entry.substr(entry.find('=') + 1));
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : start.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string input = standard_input.empty() ? std::string("/dev/null") : standard_input.string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  add_output(actions, STDOUT_FILENO, start.standard_output);
  add_output(actions, STDERR_FILENO, start.standard_error);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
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

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for_file_text(const fs::path& path, std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (file_text(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace qm::testing
