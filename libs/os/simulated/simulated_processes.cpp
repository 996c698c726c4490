#include "os/simulated/simulated_processes.h"
#include "os/files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/ascii.h"
#include "base/expected_macros.h"
#include "base/utf16.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kSystemProcessId = 4;
constexpr std::uint32_t kProcessNameNative = 0x1;

std::size_t units(std::string_view text) { return utf16_from_utf8(text).size(); }

// "C:\Windows\x.exe" as the kernel names it: "\Device\HarddiskVolume3\Windows\x.exe".
std::string device_path(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return "\\Device\\HarddiskVolume3" + std::string(path.substr(2));
  return std::string(path);
}

std::string file_name_of(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("quillmere") : path.string();
}

}  // namespace

struct SimulatedProcesses::Process {
  std::uint32_t id = 0;
  ProgramStart start;
  std::uint64_t order = 0;
  ProcessTimes times;
  bool exited = false;
  std::size_t handles = 0;
};

struct SimulatedProcesses::OpenHandle {
  enum class Kind { kProcess, kToken, kSnapshot } kind = Kind::kProcess;
  std::shared_ptr<Process> process;
  std::uint32_t access = 0;
  std::vector<ProcessEntry> entries;
  std::size_t next = 0;
};

SimulatedProcesses::SimulatedProcesses(DesktopClock& clock, SimulatedWindows& windows, std::uint32_t own_process_id)
    : clock_(clock), windows_(windows), own_process_id_(own_process_id), own_image_(own_executable()) {
  if (own_process_id_ != kSystemProcessId)
    start_program({.image_path = "System", .process_id = kSystemProcessId, .integrity = kIntegritySystem,
                   .user_sid = kLocalSystemSid, .accessible = false, .image_path_readable = true,
                   .device_path_readable = true, .listed_name = "System", .command_line = std::nullopt});
  ProgramStart own;
  own.image_path = *own_image_;
  own.process_id = own_process_id_;
  start_program(own);
}

SimulatedProcesses::~SimulatedProcesses() = default;

std::uint64_t SimulatedProcesses::next_creation_time() {
  const std::uint64_t now = kFileTimeAtUnixEpoch + static_cast<std::uint64_t>(clock_.now_ms()) * 10000;
  last_creation_ = std::max(now, last_creation_ + 1);
  return last_creation_;
}

std::uint32_t SimulatedProcesses::free_process_id() const {
  for (std::uint32_t id = 8;; id += 4)
    if (!processes_.contains(id) && id != own_process_id_) return id;
}

Handle SimulatedProcesses::add(OpenHandle handle) {
  const Handle value = next_handle_;
  next_handle_ += 4;
  if (handle.process) ++handle.process->handles;
  handles_.emplace(value, std::make_unique<OpenHandle>(std::move(handle)));
  return value;
}

// An ended process is forgotten, and its id free again, once nobody holds it open.
void SimulatedProcesses::forget_if_done(const std::shared_ptr<Process>& process) {
  if (process->exited && process->handles == 0) {
    auto it = processes_.find(process->id);
    if (it != processes_.end() && it->second == process) processes_.erase(it);
  }
}

std::uint32_t SimulatedProcesses::start_program(const ProgramStart& start) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = start.process_id.value_or(free_process_id());
  if (auto it = processes_.find(id); it != processes_.end() && !it->second->exited) return 0;
  auto process = std::make_shared<Process>();
  process->id = id;
  process->start = start;
  process->order = next_order_++;
  process->times.creation = next_creation_time();
  processes_[id] = std::move(process);
  return id;
}

void SimulatedProcesses::exit_program(std::uint32_t process_id) {
  std::vector<std::function<void(std::uint32_t)>> listeners;
  {
    std::lock_guard lock(mutex_);
    listeners = exit_listeners_;
    auto it = processes_.find(process_id);
    if (process_id == own_process_id_ || it == processes_.end() || it->second->exited) return;
    auto process = it->second;
    process->exited = true;
    process->times.exit = std::max(next_creation_time(), process->times.creation + 1);
    forget_if_done(process);
  }
  for (Hwnd window : windows_.enum_windows()) {
    auto facts = windows_.snapshot(window);
    if (facts && facts->process_id == process_id) windows_.destroy_foreign_window(window);
  }
  for (auto& listener : listeners) listener(process_id);
}

bool SimulatedProcesses::running(std::uint32_t process_id) const {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(process_id);
  return it != processes_.end() && !it->second->exited;
}

std::uint32_t SimulatedProcesses::get_current_process_id() const { return own_process_id_; }

std::expected<std::string, std::uint32_t> SimulatedProcesses::get_module_file_name() {
  std::lock_guard lock(mutex_);
  if (!own_image_) return std::unexpected(kErrorInsufficientBuffer);
  return *own_image_;
}

std::expected<Handle, std::uint32_t> SimulatedProcesses::open_process(std::uint32_t access, bool,
                                                                     std::uint32_t process_id) {
  Handle handle = 0;
  std::function<void(std::uint32_t)> hook;
  {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process_id);
    if (process_id == 0 || it == processes_.end()) return std::unexpected(kErrorInvalidParameter);
    if (!it->second->start.accessible) return std::unexpected(kErrorAccessDenied);
    handle = add(OpenHandle{.kind = OpenHandle::Kind::kProcess, .process = it->second,  .access = access, .entries = {}, .next = 0});
    hook = after_open_;
  }
  if (hook) hook(process_id);
  return handle;
}

std::expected<std::shared_ptr<SimulatedProcesses::Process>, std::uint32_t> SimulatedProcesses::process_of(
    Handle handle, std::uint32_t wanted_access) const {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second->kind != OpenHandle::Kind::kProcess) return std::unexpected(kErrorInvalidHandle);
  if (!(it->second->access & wanted_access)) return std::unexpected(kErrorAccessDenied);
  return it->second->process;
}

std::expected<std::string, std::uint32_t> SimulatedProcesses::query_full_process_image_name(Handle process,
                                                                                            std::uint32_t flags,
                                                                                            std::uint32_t capacity) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto found, process_of(process, kProcessQueryLimitedInformation | kProcessQueryInformation));
  const ProgramStart& start = found->start;
  const bool native = flags & kProcessNameNative;
  if (!(native ? start.device_path_readable : start.image_path_readable)) return std::unexpected(kErrorGenFailure);
  std::string path = native ? device_path(start.image_path) : start.image_path;
  if (units(path) + 1 > capacity) return std::unexpected(kErrorInsufficientBuffer);
  return path;
}

std::expected<std::string, std::uint32_t> SimulatedProcesses::get_process_image_file_name(Handle process,
                                                                                          std::uint32_t capacity) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto found, process_of(process, kProcessQueryLimitedInformation | kProcessQueryInformation));
  if (!found->start.device_path_readable) return std::unexpected(kErrorGenFailure);
  std::string path = device_path(found->start.image_path);
  if (units(path) + 1 > capacity) return std::unexpected(kErrorInsufficientBuffer);
  return path;
}

std::expected<ProcessTimes, std::uint32_t> SimulatedProcesses::get_process_times(Handle process) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto found, process_of(process, kProcessQueryLimitedInformation | kProcessQueryInformation));
  return found->times;
}

std::expected<Handle, std::uint32_t> SimulatedProcesses::open_process_token(Handle process, std::uint32_t access) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto found, process_of(process, kProcessQueryLimitedInformation | kProcessQueryInformation));
  return add(OpenHandle{.kind = OpenHandle::Kind::kToken, .process = found,  .access = access, .entries = {}, .next = 0});
}

std::expected<std::uint32_t, std::uint32_t> SimulatedProcesses::token_integrity_level(Handle token) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end() || it->second->kind != OpenHandle::Kind::kToken) return std::unexpected(kErrorInvalidHandle);
  if (!(it->second->access & kTokenQuery)) return std::unexpected(kErrorAccessDenied);
  return it->second->process->start.integrity;
}

std::expected<std::string, std::uint32_t> SimulatedProcesses::token_user_sid(Handle token) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end() || it->second->kind != OpenHandle::Kind::kToken) return std::unexpected(kErrorInvalidHandle);
  if (!(it->second->access & kTokenQuery)) return std::unexpected(kErrorAccessDenied);
  return it->second->process->start.user_sid;
}

InformationAnswer SimulatedProcesses::query_process_command_line(Handle process, std::span<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  auto found = process_of(process, kProcessQueryLimitedInformation | kProcessQueryInformation);
  if (!found) return {found.error() == kErrorAccessDenied ? kStatusAccessDenied : kStatusInvalidHandle, 0};
  const ProgramStart& start = (*found)->start;
  return command_line_answer(start.command_line.value_or("\"" + start.image_path + "\""), buffer);
}

std::expected<void, std::uint32_t> SimulatedProcesses::close_handle(Handle object) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(object);
  if (it == handles_.end()) return std::unexpected(kErrorInvalidHandle);
  auto process = it->second->process;
  handles_.erase(it);
  if (process) {
    --process->handles;
    forget_if_done(process);
  }
  return {};
}

std::expected<std::uint32_t, std::uint32_t> SimulatedProcesses::process_id_to_session_id(std::uint32_t process_id) {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(process_id);
  if (it == processes_.end() || it->second->exited) return std::unexpected(kErrorInvalidParameter);
  // "System" runs in session 0, the user's programs in theirs.
  return process_id == kSystemProcessId ? 0u : kSignedInSessionId;
}

std::expected<Handle, std::uint32_t> SimulatedProcesses::create_toolhelp32_snapshot(std::uint32_t flags, std::uint32_t) {
  std::lock_guard lock(mutex_);
  if (!(flags & kTh32csSnapProcess)) return std::unexpected(kErrorInvalidParameter);
  std::vector<std::shared_ptr<Process>> running;
  for (const auto& [id, process] : processes_)
    if (!process->exited) running.push_back(process);
  std::ranges::sort(running, {}, &Process::order);
  OpenHandle snapshot{.kind = OpenHandle::Kind::kSnapshot, .process = nullptr, .access = 0, .entries = {}, .next = 0};
  for (const auto& process : running) {
    std::string name = process->start.listed_name.value_or(file_name_of(process->start.image_path));
    const std::u16string units16 = utf16_from_utf8(name);
    if (units16.size() >= kMaxPath) name = utf8_from_utf16(std::u16string_view(units16).substr(0, kMaxPath - 1));
    snapshot.entries.push_back({process->id, process->start.parent_process_id, std::move(name)});
  }
  return add(std::move(snapshot));
}

std::expected<ProcessEntry, std::uint32_t> SimulatedProcesses::process32_first(Handle snapshot, std::uint32_t entry_size) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(snapshot);
  if (it == handles_.end() || it->second->kind != OpenHandle::Kind::kSnapshot) return std::unexpected(kErrorInvalidHandle);
  if (entry_size != kProcessEntrySize) return std::unexpected(kErrorBadLength);
  it->second->next = 0;
  if (it->second->entries.empty()) return std::unexpected(kErrorNoMoreFiles);
  return it->second->entries[it->second->next++];
}

std::expected<ProcessEntry, std::uint32_t> SimulatedProcesses::process32_next(Handle snapshot, std::uint32_t entry_size) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(snapshot);
  if (it == handles_.end() || it->second->kind != OpenHandle::Kind::kSnapshot) return std::unexpected(kErrorInvalidHandle);
  if (entry_size != kProcessEntrySize) return std::unexpected(kErrorBadLength);
  if (it->second->next >= it->second->entries.size()) return std::unexpected(kErrorNoMoreFiles);
  return it->second->entries[it->second->next++];
}

std::expected<std::uint32_t, std::uint32_t> SimulatedProcesses::get_file_version_info_size(std::string_view path) {
  std::lock_guard lock(mutex_);
  auto it = version_blocks_.find(ascii_lower(path));
  if (it == version_blocks_.end() || it->second.empty()) return std::unexpected(kErrorResourceTypeNotFound);
  return static_cast<std::uint32_t>(it->second.size());
}

std::expected<void, std::uint32_t> SimulatedProcesses::get_file_version_info(std::string_view path,
                                                                            std::span<std::uint8_t> block) {
  std::lock_guard lock(mutex_);
  auto it = version_blocks_.find(ascii_lower(path));
  if (it == version_blocks_.end() || it->second.empty()) return std::unexpected(kErrorResourceTypeNotFound);
  std::copy_n(it->second.begin(), std::min(block.size(), it->second.size()), block.begin());
  return {};
}

std::optional<VersionValue> SimulatedProcesses::ver_query_value(ByteView block, std::string_view sub_block) {
  std::function<std::optional<VersionValue>(std::string_view)> override_answer;
  {
    std::lock_guard lock(mutex_);
    override_answer = version_override_;
  }
  if (override_answer) return override_answer(sub_block);
  return find_version_value(block, sub_block);
}

void SimulatedProcesses::install_executable(std::string path, const VersionResource& version) {
  install_version_block(std::move(path), build_version_block(version));
}

void SimulatedProcesses::install_version_block(std::string path, Bytes block) {
  std::lock_guard lock(mutex_);
  version_blocks_[ascii_lower(path)] = std::move(block);
}

void SimulatedProcesses::set_version_query_override(
    std::function<std::optional<VersionValue>(std::string_view sub_block)> answer) {
  std::lock_guard lock(mutex_);
  version_override_ = std::move(answer);
}

void SimulatedProcesses::set_own_image_path(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  own_image_ = std::move(path);
  if (own_image_) processes_.at(own_process_id_)->start.image_path = *own_image_;
}

void SimulatedProcesses::set_after_open(std::function<void(std::uint32_t process_id)> hook) {
  std::lock_guard lock(mutex_);
  after_open_ = std::move(hook);
}

std::size_t SimulatedProcesses::open_handles() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

std::expected<void, std::uint32_t> SimulatedProcesses::terminate_process(Handle process, std::uint32_t) {
  std::uint32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    QM_ASSIGN_OR_RETURN(auto found, process_of(process, kProcessTerminate));
    if (found->id == own_process_id_ || found->id == kSystemProcessId) return std::unexpected(kErrorAccessDenied);
    if (found->exited) return std::unexpected(kErrorAccessDenied);
    id = found->id;
  }
  exit_program(id);
  return {};
}

std::uint32_t SimulatedProcesses::wait_for_process(Handle process, std::uint32_t) {
  std::lock_guard lock(mutex_);
  auto found = process_of(process, kSynchronize);
  if (!found) return kWaitFailed;
  // Programs end at once when told to, so a wait either finds the process ended or would last
  // as long as the program runs.
  return (*found)->exited ? kWaitObject0 : kWaitTimeout;
}

std::expected<ProcessInformation, std::uint32_t> SimulatedProcesses::create_process(std::string_view application,
                                                                                   std::string_view command_line,
                                                                                   std::uint32_t creation_flags) {
  std::vector<Launcher> launchers;
  {
    std::lock_guard lock(mutex_);
    create_calls_.push_back({std::string(application), creation_flags, std::string(command_line)});
    if (start_failure_) return std::unexpected(*start_failure_);
    if ((creation_flags & kCreateBreakawayFromJob) && breakaway_refused_) return std::unexpected(kErrorAccessDenied);
    launchers = launchers_;
  }
  for (auto& launcher : launchers) {
    auto id = launcher(application);
    if (!id) continue;
    std::lock_guard lock(mutex_);
    auto it = processes_.find(*id);
    if (it == processes_.end()) return std::unexpected(kErrorFileNotFound);
    const std::uint32_t all = kProcessTerminate | kSynchronize | kProcessQueryInformation;
    Handle handle = add(OpenHandle{.kind = OpenHandle::Kind::kProcess, .process = it->second, .access = all, .entries = {}, .next = 0});
    Handle thread = add(OpenHandle{.kind = OpenHandle::Kind::kProcess, .process = it->second, .access = kSynchronize, .entries = {}, .next = 0});
    return ProcessInformation{handle, thread, *id};
  }
  return std::unexpected(kErrorFileNotFound);
}

void SimulatedProcesses::add_launcher(Launcher launcher) {
  std::lock_guard lock(mutex_);
  launchers_.push_back(std::move(launcher));
}

void SimulatedProcesses::add_exit_listener(std::function<void(std::uint32_t)> listener) {
  std::lock_guard lock(mutex_);
  exit_listeners_.push_back(std::move(listener));
}

void SimulatedProcesses::set_breakaway_refused(bool refused) {
  std::lock_guard lock(mutex_);
  breakaway_refused_ = refused;
}

void SimulatedProcesses::set_start_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(mutex_);
  start_failure_ = error;
}

std::vector<SimulatedProcesses::CreateCall> SimulatedProcesses::create_calls() const {
  std::lock_guard lock(mutex_);
  return create_calls_;
}

}  // namespace qm::os
