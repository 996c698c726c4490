#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "os/accounts.h"
#include "os/kernel_events.h"
#include "os/version_resource.h"

namespace qm::os {

// OpenProcess rights (OpenProcessToken's are in accounts.h).
inline constexpr std::uint32_t kProcessQueryInformation = 0x0400;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t kProcessTerminate = 0x0001;
inline constexpr std::uint32_t kSynchronize = 0x00100000;

// CreateProcessW's creation flags.
inline constexpr std::uint32_t kCreateBreakawayFromJob = 0x01000000;

// Mandatory integrity levels: the last sub-authority of a token's integrity label.
inline constexpr std::uint32_t kIntegrityUntrusted = 0x0000;
inline constexpr std::uint32_t kIntegrityLow = 0x1000;
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;
inline constexpr std::uint32_t kIntegritySystem = 0x4000;

// CreateToolhelp32Snapshot; the size PROCESSENTRY32W declares of itself.
inline constexpr std::uint32_t kTh32csSnapProcess = 0x2;
inline constexpr std::uint32_t kProcessEntrySize = 568;
inline constexpr std::size_t kMaxPath = 260;

// One entry of a process snapshot.
struct ProcessEntry {
  std::uint32_t process_id = 0;
  std::uint32_t parent_process_id = 0;
  std::string exe_file;  // the image's file name, at most 259 characters
};

// GetProcessTimes: FILETIME values (100-nanosecond steps since 1601); `exit` is 0 while it runs.
struct ProcessTimes {
  std::uint64_t creation = 0;
  std::uint64_t exit = 0;
};

// NtQueryInformationProcess: its information class for the command line, the NTSTATUS values it
// answers here, and the UNICODE_STRING that heads the command line's buffer (its length and room
// in bytes, padding, the pointer to the characters that follow it).
inline constexpr std::uint32_t kProcessCommandLineInformation = 60;
inline constexpr std::uint32_t kStatusSuccess = 0;
inline constexpr std::uint32_t kStatusInfoLengthMismatch = 0xC0000004;
inline constexpr std::uint32_t kStatusInvalidHandle = 0xC0000008;
inline constexpr std::uint32_t kStatusAccessDenied = 0xC0000022;
inline constexpr std::uint32_t kStatusNotImplemented = 0xC0000002;
inline constexpr std::size_t kUnicodeStringHeadSize = 16;

// What NtQueryInformationProcess answers: the status and the length the information takes.
struct InformationAnswer {
  std::uint32_t status = kStatusSuccess;
  std::uint32_t return_length = 0;
};

// What CreateProcessW hands back; the caller closes both handles.
struct ProcessInformation {
  Handle process = 0;
  Handle thread = 0;
  std::uint32_t process_id = 0;
};

// Processes as the kernel shows them to the program: opening one by its id (ids are reused once
// a process has ended and nobody holds it open), its image path, times, token, the process list,
// and the version resources of executable files. Text crosses as UTF-8; failures answer the
// Win32 error code the system would leave as the thread's last error.
class Processes {
 public:
  virtual ~Processes() = default;

  virtual std::uint32_t get_current_process_id() const = 0;
  // GetModuleFileNameW for the program's own executable.
  virtual std::expected<std::string, std::uint32_t> get_module_file_name() = 0;

  // ERROR_INVALID_PARAMETER for an id no process has; ERROR_ACCESS_DENIED for a process the
  // caller may not open. A handle keeps an ended process's facts readable until it is closed.
  virtual std::expected<Handle, std::uint32_t> open_process(std::uint32_t access, bool inherit_handle,
                                                           std::uint32_t process_id) = 0;
  // QueryFullProcessImageNameW (flags 0: the Win32 form) with room for `capacity` characters,
  // its NUL included: ERROR_INSUFFICIENT_BUFFER when the path does not fit.
  virtual std::expected<std::string, std::uint32_t> query_full_process_image_name(Handle process, std::uint32_t flags,
                                                                                  std::uint32_t capacity) = 0;
  // GetProcessImageFileNameW: the device form ("\Device\HarddiskVolume3\Windows\notepad.exe").
  virtual std::expected<std::string, std::uint32_t> get_process_image_file_name(Handle process,
                                                                                std::uint32_t capacity) = 0;
  virtual std::expected<ProcessTimes, std::uint32_t> get_process_times(Handle process) = 0;
  virtual std::expected<Handle, std::uint32_t> open_process_token(Handle process, std::uint32_t access) = 0;
  // GetTokenInformation: the integrity level, and the user as a SID string ("S-1-5-21-...").
  virtual std::expected<std::uint32_t, std::uint32_t> token_integrity_level(Handle token) = 0;
  virtual std::expected<std::string, std::uint32_t> token_user_sid(Handle token) = 0;
  // ProcessIdToSessionId: the Windows session a process runs in.
  virtual std::expected<std::uint32_t, std::uint32_t> process_id_to_session_id(std::uint32_t process_id) = 0;
  // NtQueryInformationProcess(ProcessCommandLineInformation) on a handle opened with at least
  // PROCESS_QUERY_LIMITED_INFORMATION: the buffer receives the UNICODE_STRING head and then the
  // command line in UTF-16 (little-endian, no NUL); a buffer too small for both answers
  // STATUS_INFO_LENGTH_MISMATCH with the length they need.
  virtual InformationAnswer query_process_command_line(Handle process, std::span<std::uint8_t> buffer) = 0;
  // TerminateProcess (the handle needs PROCESS_TERMINATE) and WaitForSingleObject on a process
  // handle (it needs SYNCHRONIZE): WAIT_OBJECT_0 once the process ended, WAIT_TIMEOUT, WAIT_FAILED.
  virtual std::expected<void, std::uint32_t> terminate_process(Handle process, std::uint32_t exit_code) = 0;
  virtual std::uint32_t wait_for_process(Handle process, std::uint32_t timeout_ms) = 0;
  // CreateProcessW of an executable by its full path, with a command line and creation flags.
  virtual std::expected<ProcessInformation, std::uint32_t> create_process(std::string_view application,
                                                                         std::string_view command_line,
                                                                         std::uint32_t creation_flags) = 0;
  // Closes process, token and snapshot handles.
  virtual std::expected<void, std::uint32_t> close_handle(Handle object) = 0;

  // The processes running when the snapshot was taken, oldest first. The walk answers
  // ERROR_NO_MORE_FILES after the last one, ERROR_BAD_LENGTH for an entry size other than
  // PROCESSENTRY32W's.
  virtual std::expected<Handle, std::uint32_t> create_toolhelp32_snapshot(std::uint32_t flags,
                                                                         std::uint32_t process_id) = 0;
  virtual std::expected<ProcessEntry, std::uint32_t> process32_first(Handle snapshot, std::uint32_t entry_size) = 0;
  virtual std::expected<ProcessEntry, std::uint32_t> process32_next(Handle snapshot, std::uint32_t entry_size) = 0;

  // Version resources: GetFileVersionInfoSizeW (0 and an error when there is none),
  // GetFileVersionInfoW (fills as much of `block` as it can) and VerQueryValueW over a block.
  virtual std::expected<std::uint32_t, std::uint32_t> get_file_version_info_size(std::string_view path) = 0;
  virtual std::expected<void, std::uint32_t> get_file_version_info(std::string_view path,
                                                                   std::span<std::uint8_t> block) = 0;
  virtual std::optional<VersionValue> ver_query_value(ByteView block, std::string_view sub_block) = 0;
};

// For the facility's implementations: the command-line answer for this text (UTF-8), laid out
// in the buffer as the system lays it out, the head's pointer naming the characters after it.
InformationAnswer command_line_answer(std::string_view command_line, std::span<std::uint8_t> buffer);

// The user SID text ("S-1-5-21-...") of this process's own token.
std::expected<std::string, std::uint32_t> own_user_sid(Processes& processes);

}  // namespace qm::os
