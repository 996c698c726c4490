#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

// The desktop program in this build tree (found by walking up from the running test binary).
std::optional<std::filesystem::path> quillmere_program();

// How one start of the program is made.
struct ProgramStart {
  std::vector<std::string> arguments;
  bool display = false;                    // keep DISPLAY (and WAYLAND_DISPLAY) of this process
  std::filesystem::path standard_output;   // a file for its standard output, else /dev/null
  std::filesystem::path standard_error;    // a file for its standard error, else /dev/null
  std::vector<std::string> environment;    // "NAME=value" entries set on top of this process's
  // Off: before the start, the group policy turns updates off in the desktop the program will
  // stand on (its QUILLMERE_OS_ROOT), so no run looks up the build's update server, which tests
  // cannot reach.
  bool updates = false;
};
// This process's session bus is not passed on (neither its address nor the per-user runtime
// folder that holds its socket): a started program would seal through the user's own keyring. A
// test gives it a bus of its own through `environment`.

// Starts the program as a child of this process; its id, or -1. `standard_input` is a file for
// its standard input, else /dev/null. A FIFO must be open at the test's end already (read and
// write, close-on-exec): the start waits until the child has opened its own end.
pid_t spawn_program(const std::filesystem::path& program, const ProgramStart& start,
                    const std::filesystem::path& standard_input = {});

// The exit code of our child (128 + the signal when a signal ended it), or none when it did not end
// within `limit`: it is then killed, by its id, and reaped.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// A file's whole text ("" when it cannot be read).
std::string file_text(const std::filesystem::path& path);

// Waits until the file holds `text`; false when `limit` passed first.
bool wait_for_file_text(const std::filesystem::path& path, std::string_view text, std::chrono::milliseconds limit);

}  // namespace qm::testing
