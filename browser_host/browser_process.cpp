#include "browser_host/browser_process.h"

#include "base/ascii.h"
#include "browser_protocol/identity.h"
#include "os/pipes.h"
#include "os/processes.h"
#include "os/system_errors.h"

namespace qm::browser_host {

ProcessSnapshot take_process_snapshot(os::Processes& processes) {
  ProcessSnapshot out;
  auto snapshot = processes.create_toolhelp32_snapshot(os::kTh32csSnapProcess, 0);
  if (!snapshot) return out;
  auto entry = processes.process32_first(*snapshot, os::kProcessEntrySize);
  while (entry) {
    out[entry->process_id] = SnapshotEntry{entry->parent_process_id, std::move(entry->exe_file)};
    entry = processes.process32_next(*snapshot, os::kProcessEntrySize);
  }
  (void)processes.close_handle(*snapshot);
  return out;
}

std::optional<ProcessFacts> process_info(os::Processes& processes, const ProcessSnapshot& snapshot,
                                         std::uint32_t process_id) {
  auto listed = snapshot.find(process_id);
  if (listed == snapshot.end()) return std::nullopt;
  auto process = processes.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!process) return std::nullopt;
  auto times = processes.get_process_times(*process);
  (void)processes.close_handle(*process);
  if (!times) return std::nullopt;
  return ProcessFacts{listed->second.exe_file, times->creation, listed->second.parent_process_id};
}

std::optional<std::uint32_t> find_browser_pid(os::Processes& processes, std::uint32_t host_process_id) {
  const ProcessSnapshot snapshot = take_process_snapshot(processes);
  auto child = process_info(processes, snapshot, host_process_id);
  if (!child) return std::nullopt;
  for (int examined = 0; examined < kAncestorLimit; ++examined) {
    const std::uint32_t parent_id = child->parent_process_id;
    auto parent = process_info(processes, snapshot, parent_id);
    // A parent newer than its child took the id of the parent that ended.
    if (!parent || parent->creation > child->creation) return std::nullopt;
    if (!equals_ascii_ci(parent->exe_file, "cmd.exe")) return parent_id;
    child = std::move(parent);
  }
  return std::nullopt;
}

std::expected<std::string, std::uint32_t> host_pipe_name(os::Processes& processes) {
  auto sid = os::own_user_sid(processes);
  if (!sid) return std::unexpected(sid.error());
  auto session = processes.process_id_to_session_id(processes.get_current_process_id());
  if (!session) return std::unexpected(session.error());
  return os::browser_pipe_name(*sid, *session);
}

std::string_view error_kind_name(std::uint32_t code) {
  switch (code) {
    case os::kErrorFileNotFound:
    case os::kErrorPathNotFound:
      return "NotFound";
    case os::kErrorAccessDenied:
      return "PermissionDenied";
    case os::kErrorBrokenPipe:
    case os::kErrorNoData:
      return "BrokenPipe";
    case os::kErrorInvalidParameter:
      return "InvalidInput";
    case os::kErrorNotEnoughMemory:
      return "OutOfMemory";
    case os::kErrorTimeout:
      return "TimedOut";
    case os::kErrorCallNotImplemented:
      return "Unsupported";
    case os::kErrorFilenameExcedRange:
      return "InvalidFilename";
    default:
      return "Uncategorized";
  }
}

bool is_app_server_path(std::string_view server_path, std::string_view own_path) {
  const bool windows = browser_protocol::is_windows_path(server_path);
  if (windows != browser_protocol::is_windows_path(own_path)) return false;
  const char* separators = windows ? "\\/" : "/";
  const std::size_t server_cut = server_path.find_last_of(separators);
  const std::size_t own_cut = own_path.find_last_of(separators);
  if (server_cut == std::string_view::npos || own_cut == std::string_view::npos) return false;
  if (!browser_protocol::same_path(server_path.substr(0, server_cut + 1), own_path.substr(0, own_cut + 1)))
    return false;
  const std::string_view name = server_path.substr(server_cut + 1);
  return windows ? equals_ascii_ci(name, kWindowsProgramName) : name == kProgramName;
}

std::expected<std::unique_ptr<os::PipeConnection>, HostFailure> connect_app_pipe(
    os::Pipes& pipes, std::string_view name, std::string_view own_path,
    const std::function<void(std::chrono::milliseconds)>& wait) {
  int waits = 0;
  while (true) {
    auto opened = pipes.open_pipe(name);
    if (opened) {
      std::unique_ptr<os::PipeConnection> connection = std::move(*opened);
      auto server = connection->peer_process_id();
      if (!server) return std::unexpected(HostFailure{"Other", os::system_error_text(server.error())});
      auto image = pipes.process_image_path(*server);
      if (!image) return std::unexpected(HostFailure{"Other", os::system_error_text(image.error())});
      if (!is_app_server_path(*image, own_path))
        return std::unexpected(HostFailure{"PermissionDenied", "the pipe is not served by Quillmere"});
      return connection;
    }
    if (opened.error() == os::kErrorPipeBusy && waits < kBusyWaits) {
      ++waits;
      wait(kBusyWait);
      continue;
    }
    return std::unexpected(
        HostFailure{std::string(error_kind_name(opened.error())), os::system_error_text(opened.error())});
  }
}

}  // namespace qm::browser_host
