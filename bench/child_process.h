#pragma once

// What the benchmarks that measure memory share: the resident figures of /proc/self/status, the
// high-water mark's reset, and a measurement run in a child process of its own, so that what one
// step kept in memory does not count in the next one's peak.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace qm::bench {

// The process's resident memory in MiB, as /proc/self/status gives it ("VmRSS", "VmHWM").
inline double status_mib(std::string_view key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::string_view(line).starts_with(key) && line[key.size()] == ':') kib = std::atof(line + key.size() + 1);
  std::fclose(status);
  return kib / 1024.0;
}

// Resets the resident high-water mark ("5" into clear_refs): VmHWM then counts from here.
inline void reset_peak_memory() {
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// Runs `work` in a child process and gives what it answered (a plain record); a child that
// cannot answer ends the benchmark.
template <class Work>
auto in_child(Work work) -> decltype(work()) {
  using Answer = decltype(work());
  static_assert(std::is_trivially_copyable_v<Answer>);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const Answer answer = work();
    (void)!::write(pipe_fds[1], &answer, sizeof answer);
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  Answer out{};
  if (::read(pipe_fds[0], &out, sizeof out) != sizeof out) std::exit(1);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return out;
}

}  // namespace qm::bench
