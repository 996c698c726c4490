#pragma once

// What the benchmarks over a real X server share: programs started by id (their standard input
// and output from and to files, else /dev/null) and an Xvfb of the benchmark's own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace qm::bench {

inline pid_t spawn(const std::vector<std::string>& argv, const std::string& input, const std::string& output) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a program this benchmark started, by its id, and reaps it.
inline void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// An X server of the benchmark's own, on the first display number free from `first` on.
struct Server {
  pid_t pid = -1;
  std::string name;
  ~Server() { end(pid); }
};

inline std::optional<std::string> start_server(Server& server, const std::string& screen, int first = 200) {
  for (int n = first; n < first + 60; ++n) {
    if (std::filesystem::exists(fmt::format("/tmp/.X11-unix/X{}", n)) || std::filesystem::exists(fmt::format("/tmp/.X{}-lock", n)))
      continue;
    server.name = fmt::format(":{}", n);
    server.pid = spawn({"Xvfb", server.name, "-nolisten", "tcp", "-screen", "0", screen}, "", "");
    for (int wait = 0; wait < 1500; ++wait) {
      if (std::filesystem::exists(fmt::format("/tmp/.X11-unix/X{}", n))) return server.name;
      if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) break;
      usleep(10'000);
    }
    end(server.pid);
    server.pid = -1;
  }
  return std::nullopt;
}

}  // namespace qm::bench
