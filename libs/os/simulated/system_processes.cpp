#include "os/simulated/system_processes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/expected_macros.h"
#include "os/files.h"
#include "os/simulated/simulated_processes.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

// What /proc/<pid>/stat tells of a process.
struct ProcStat {
  std::string name;  // the kernel's short name, between the parentheses
  std::uint32_t parent = 0;
  std::uint64_t start_ticks = 0;  // clock ticks after the boot
};

std::string proc_path(std::uint32_t process_id, std::string_view leaf) {
  return "/proc/" + std::to_string(process_id) + "/" + std::string(leaf);
}

// The stat line; the name may hold blanks and parentheses, so the fields are counted from the
// last ")".
std::expected<ProcStat, std::uint32_t> read_stat(std::uint32_t process_id) {
  std::ifstream in(proc_path(process_id, "stat"));
  if (!in) return std::unexpected(errno == EACCES ? kErrorAccessDenied : kErrorInvalidParameter);
  std::string line;
  std::getline(in, line);
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::unexpected(kErrorInvalidParameter);
  ProcStat out;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // After the name: state (3), parent (4), ..., start time (22).
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 4) std::from_chars(field.data(), field.data() + field.size(), out.parent);
    if (number == 22) std::from_chars(field.data(), field.data() + field.size(), out.start_ticks);
  }
  return out;
}

// The machine's boot as seconds since 1970, from /proc/stat's "btime".
std::uint64_t boot_seconds() {
  static const std::uint64_t seconds = [] {
    std::ifstream in("/proc/stat");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key) {
      if (key == "btime") {
        in >> value;
        break;
      }
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return value;
  }();
  return seconds;
}

// A start time in clock ticks after the boot as a file time.
std::uint64_t creation_file_time(std::uint64_t start_ticks) {
  static const long ticks_per_second = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
  const auto per_second = static_cast<std::uint64_t>(ticks_per_second);
  return kFileTimeAtUnixEpoch + boot_seconds() * 10'000'000ull + start_ticks / per_second * 10'000'000ull +
         start_ticks % per_second * 10'000'000ull / per_second;
}

std::expected<std::string, std::uint32_t> exe_link(std::uint32_t process_id) {
  std::error_code error;
  auto path = std::filesystem::read_symlink(proc_path(process_id, "exe"), error);
  if (error) {
    return std::unexpected(error == std::errc::no_such_file_or_directory || error == std::errc::no_such_process
                               ? kErrorInvalidParameter
                               : kErrorAccessDenied);
  }
  return path.string();
}

std::optional<std::uint32_t> process_id_of(std::string_view name) {
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc() || end != name.data() + name.size() || id == 0) return std::nullopt;
  return id;
}

// One argument as the system's command-line parser reads it back: backslashes are doubled only
// before a quote.
void append_argument(std::string& line, std::string_view argument) {
  if (!line.empty()) line += ' ';
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::expected<std::string, std::uint32_t> linux_command_line(std::uint32_t process_id) {
  // The system's own bound on a command line: 32767 UTF-16 units.
  constexpr std::size_t kBound = 32767 * 3;
  std::ifstream in(proc_path(process_id, "cmdline"), std::ios::binary);
  if (!in) return std::unexpected(errno == EACCES ? kErrorAccessDenied : kErrorInvalidParameter);
  std::string raw(kBound, '\0');
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  raw.resize(static_cast<std::size_t>(in.gcount()));
  if (!raw.empty() && raw.back() == '\0') raw.pop_back();
  std::string line;
  std::size_t start = 0;
  while (start <= raw.size() && !raw.empty()) {
    const std::size_t end = std::min(raw.find('\0', start), raw.size());
    append_argument(line, std::string_view(raw).substr(start, end - start));
    start = end + 1;
  }
  return line;
}

SystemProcesses::SystemProcesses() = default;
SystemProcesses::~SystemProcesses() = default;

std::uint32_t SystemProcesses::get_current_process_id() const { return static_cast<std::uint32_t>(::getpid()); }

std::expected<std::string, std::uint32_t> SystemProcesses::get_module_file_name() {
  return exe_link(get_current_process_id());
}

Handle SystemProcesses::add(Opened value) {
  const Handle handle = next_handle_;
  next_handle_ += 4;
  handles_.emplace(handle, std::move(value));
  return handle;
}

std::expected<const SystemProcesses::Opened*, std::uint32_t> SystemProcesses::opened(Handle handle,
                                                                                     Opened::Kind kind) const {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.kind != kind) return std::unexpected(kErrorInvalidHandle);
  return &it->second;
}

std::expected<Handle, std::uint32_t> SystemProcesses::open_process(std::uint32_t access, bool,
                                                                  std::uint32_t process_id) {
  if (process_id == 0) return std::unexpected(kErrorInvalidParameter);
  QM_ASSIGN_OR_RETURN(const ProcStat stat, read_stat(process_id));
  std::lock_guard lock(mutex_);
  return add({.kind = Opened::Kind::kProcess,
              .process_id = process_id,
              .access = access,
              .creation = creation_file_time(stat.start_ticks),
              .entries = {},
              .next = 0});
}

std::expected<std::string, std::uint32_t> SystemProcesses::query_full_process_image_name(Handle process, std::uint32_t,
                                                                                         std::uint32_t capacity) {
  std::uint32_t process_id = 0;
  {
    std::lock_guard lock(mutex_);
    QM_ASSIGN_OR_RETURN(const Opened* found, opened(process, Opened::Kind::kProcess));
    process_id = found->process_id;
  }
  auto path = exe_link(process_id);
  if (path && path->size() + 1 > capacity) return std::unexpected(kErrorInsufficientBuffer);
  return path;
}

std::expected<std::string, std::uint32_t> SystemProcesses::get_process_image_file_name(Handle process,
                                                                                       std::uint32_t capacity) {
  return query_full_process_image_name(process, 0, capacity);
}

std::expected<ProcessTimes, std::uint32_t> SystemProcesses::get_process_times(Handle process) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(const Opened* found, opened(process, Opened::Kind::kProcess));
  return ProcessTimes{.creation = found->creation, .exit = 0};
}

std::expected<Handle, std::uint32_t> SystemProcesses::open_process_token(Handle process, std::uint32_t access) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(const Opened* found, opened(process, Opened::Kind::kProcess));
  const std::uint32_t process_id = found->process_id;
  // Only the user's own processes' tokens may be read.
  struct stat info {};
  if (::stat(proc_path(process_id, "").c_str(), &info) != 0) return std::unexpected(kErrorInvalidParameter);
  if (info.st_uid != ::geteuid()) return std::unexpected(kErrorAccessDenied);
  return add({.kind = Opened::Kind::kToken, .process_id = process_id, .access = access, .creation = 0, .entries = {},
              .next = 0});
}

std::expected<std::uint32_t, std::uint32_t> SystemProcesses::token_integrity_level(Handle token) {
  std::lock_guard lock(mutex_);
  QM_TRY(opened(token, Opened::Kind::kToken));
  return kIntegrityMedium;
}

std::expected<std::string, std::uint32_t> SystemProcesses::token_user_sid(Handle token) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(const Opened* found, opened(token, Opened::Kind::kToken));
  if (!(found->access & kTokenQuery)) return std::unexpected(kErrorAccessDenied);
  return std::string(kSignedInUserSid);
}

std::expected<std::uint32_t, std::uint32_t> SystemProcesses::process_id_to_session_id(std::uint32_t process_id) {
  QM_TRY(read_stat(process_id));
  return kSignedInSessionId;
}

InformationAnswer SystemProcesses::query_process_command_line(Handle process, std::span<std::uint8_t> buffer) {
  std::uint32_t process_id = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = opened(process, Opened::Kind::kProcess);
    if (!found) return {kStatusInvalidHandle, 0};
    if (!((*found)->access & (kProcessQueryLimitedInformation | kProcessQueryInformation))) return {kStatusAccessDenied, 0};
    process_id = (*found)->process_id;
  }
  auto line = linux_command_line(process_id);
  if (!line) return {kStatusAccessDenied, 0};
  return command_line_answer(*line, buffer);
}

std::expected<void, std::uint32_t> SystemProcesses::terminate_process(Handle, std::uint32_t) {
  return std::unexpected(kErrorCallNotImplemented);
}

std::uint32_t SystemProcesses::wait_for_process(Handle, std::uint32_t) { return kWaitFailed; }

std::expected<ProcessInformation, std::uint32_t> SystemProcesses::create_process(std::string_view, std::string_view,
                                                                                 std::uint32_t) {
  return std::unexpected(kErrorCallNotImplemented);
}

std::expected<void, std::uint32_t> SystemProcesses::close_handle(Handle object) {
  std::lock_guard lock(mutex_);
  if (handles_.erase(object) == 0) return std::unexpected(kErrorInvalidHandle);
  return {};
}

std::expected<Handle, std::uint32_t> SystemProcesses::create_toolhelp32_snapshot(std::uint32_t flags, std::uint32_t) {
  if (!(flags & kTh32csSnapProcess)) return std::unexpected(kErrorInvalidParameter);
  DIR* proc = ::opendir("/proc");
  if (!proc) return std::unexpected(kErrorAccessDenied);
  struct Listed {
    std::uint64_t start = 0;
    ProcessEntry entry;
  };
  std::vector<Listed> listed;
  while (const dirent* item = ::readdir(proc)) {
    const auto process_id = process_id_of(item->d_name);
    if (!process_id) continue;
    auto stat = read_stat(*process_id);
    if (!stat) continue;  // it ended while the list was read
    auto exe = exe_link(*process_id);
    std::string name = exe ? std::filesystem::path(*exe).filename().string() : stat->name;
    if (name.size() >= kMaxPath) name.resize(kMaxPath - 1);
    listed.push_back({stat->start_ticks, ProcessEntry{*process_id, stat->parent, std::move(name)}});
  }
  ::closedir(proc);
  std::ranges::stable_sort(listed, {}, &Listed::start);
  Opened snapshot{.kind = Opened::Kind::kSnapshot, .process_id = 0, .access = 0, .creation = 0, .entries = {}, .next = 0};
  for (Listed& one : listed) snapshot.entries.push_back(std::move(one.entry));
  std::lock_guard lock(mutex_);
  return add(std::move(snapshot));
}

std::expected<ProcessEntry, std::uint32_t> SystemProcesses::process32_first(Handle snapshot, std::uint32_t entry_size) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(snapshot);
  if (it == handles_.end() || it->second.kind != Opened::Kind::kSnapshot) return std::unexpected(kErrorInvalidHandle);
  if (entry_size != kProcessEntrySize) return std::unexpected(kErrorBadLength);
  it->second.next = 0;
  if (it->second.entries.empty()) return std::unexpected(kErrorNoMoreFiles);
  return it->second.entries[it->second.next++];
}

std::expected<ProcessEntry, std::uint32_t> SystemProcesses::process32_next(Handle snapshot, std::uint32_t entry_size) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(snapshot);
  if (it == handles_.end() || it->second.kind != Opened::Kind::kSnapshot) return std::unexpected(kErrorInvalidHandle);
  if (entry_size != kProcessEntrySize) return std::unexpected(kErrorBadLength);
  if (it->second.next >= it->second.entries.size()) return std::unexpected(kErrorNoMoreFiles);
  return it->second.entries[it->second.next++];
}

std::expected<std::uint32_t, std::uint32_t> SystemProcesses::get_file_version_info_size(std::string_view) {
  return std::unexpected(kErrorCallNotImplemented);
}

std::expected<void, std::uint32_t> SystemProcesses::get_file_version_info(std::string_view, std::span<std::uint8_t>) {
  return std::unexpected(kErrorCallNotImplemented);
}

std::optional<VersionValue> SystemProcesses::ver_query_value(ByteView, std::string_view) { return std::nullopt; }

std::size_t SystemProcesses::open_handles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

}  // namespace qm::os
