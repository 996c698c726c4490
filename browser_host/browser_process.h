#pragma once

// What the host program must know before it relays anything: the browser that started it, the
// name of the desktop program's pipe for this user and session, and a connection to that pipe
// whose server is the desktop program beside the host.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::os {
class PipeConnection;
class Pipes;
class Processes;
}  // namespace qm::os

namespace qm::browser_host {

// The desktop program's file, beside which the host runs.
inline constexpr std::string_view kProgramName = "quillmere";
inline constexpr std::string_view kWindowsProgramName = "quillmere.exe";
// How many ancestors are looked at, how often and how long a busy pipe is waited for.
inline constexpr int kAncestorLimit = 8;
inline constexpr int kBusyWaits = 20;
inline constexpr std::chrono::milliseconds kBusyWait{50};

// One system snapshot of the processes: each id's parent and file name (a later entry of an id
// replaces an earlier one).
struct SnapshotEntry {
  std::uint32_t parent_process_id = 0;
  std::string exe_file;
};
using ProcessSnapshot = std::map<std::uint32_t, SnapshotEntry>;

struct ProcessFacts {
  std::string exe_file;
  std::uint64_t creation = 0;  // a file time
  std::uint32_t parent_process_id = 0;
};

// Empty when no snapshot could be taken or its walk did not start.
ProcessSnapshot take_process_snapshot(os::Processes& processes);
// The snapshot's facts and the process's creation time; none when it is not listed or cannot be
// opened or asked.
std::optional<ProcessFacts> process_info(os::Processes& processes, const ProcessSnapshot& snapshot,
                                         std::uint32_t process_id);
// The nearest ancestor of `host_process_id` that is no command interpreter ("cmd.exe" in any
// ASCII case), among at most 8; none when one is missing, newer than its child, or all 8 are
// interpreters.
std::optional<std::uint32_t> find_browser_pid(os::Processes& processes, std::uint32_t host_process_id);

// The pipe's name for this process's user and session; the system's error code when the token or
// the session cannot be read.
std::expected<std::string, std::uint32_t> host_pipe_name(os::Processes& processes);

// A failure on the way to the pipe: its error kind ("NotFound", "PermissionDenied", ...), which
// the not-reachable line shows, and what happened.
struct HostFailure {
  std::string kind;
  std::string message;
};

// The error kind of a system error code.
std::string_view error_kind_name(std::uint32_t code);

// Whether the server's file is the desktop program in the host's own folder. Linux paths compare
// byte for byte (another folder that differs only in case is another folder); the simulated
// desktop's Windows paths compare their folders lower-cased and the name in any ASCII case.
bool is_app_server_path(std::string_view server_path, std::string_view own_path);

// Opens the pipe (a busy pipe is tried again after each of up to 20 waits; a missing one fails
// at once) and checks that the desktop program beside `own_path` serves it.
std::expected<std::unique_ptr<os::PipeConnection>, HostFailure> connect_app_pipe(
    os::Pipes& pipes, std::string_view name, std::string_view own_path,
    const std::function<void(std::chrono::milliseconds)>& wait);

}  // namespace qm::browser_host
