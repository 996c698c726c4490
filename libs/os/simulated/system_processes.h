#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "os/processes.h"

namespace qm::os {

// The machine's own processes, as the browser host program sees them: the process list from
// /proc (each entry's parent from its stat, its file name from its exe link, or from its stat's
// name when the link cannot be read), a process's creation time from its stat's start time, and
// the token of the signed-in user (the simulated desktop's SID and session, so that both programs
// name the same pipe). A handle keeps the facts read when it was opened. Calls the host does not
// make (starting, ending and waiting for processes, version resources) answer
// ERROR_CALL_NOT_IMPLEMENTED.
// A Linux process's arguments (/proc/<pid>/cmdline) as one command line of the system the
// program was made for: separated by blanks, an argument that is empty or holds a blank or a
// quote in double quotes. ERROR_INVALID_PARAMETER when the process is gone, ERROR_ACCESS_DENIED
// when it cannot be read.
std::expected<std::string, std::uint32_t> linux_command_line(std::uint32_t process_id);

class SystemProcesses final : public Processes {
 public:
  SystemProcesses();
  ~SystemProcesses() override;
  SystemProcesses(const SystemProcesses&) = delete;
  SystemProcesses& operator=(const SystemProcesses&) = delete;

  std::uint32_t get_current_process_id() const override;
  std::expected<std::string, std::uint32_t> get_module_file_name() override;
  std::expected<Handle, std::uint32_t> open_process(std::uint32_t access, bool inherit_handle,
                                                   std::uint32_t process_id) override;
  std::expected<std::string, std::uint32_t> query_full_process_image_name(Handle process, std::uint32_t flags,
                                                                          std::uint32_t capacity) override;
  std::expected<std::string, std::uint32_t> get_process_image_file_name(Handle process, std::uint32_t capacity) override;
  std::expected<ProcessTimes, std::uint32_t> get_process_times(Handle process) override;
  std::expected<Handle, std::uint32_t> open_process_token(Handle process, std::uint32_t access) override;
  std::expected<std::uint32_t, std::uint32_t> token_integrity_level(Handle token) override;
  std::expected<std::string, std::uint32_t> token_user_sid(Handle token) override;
  std::expected<std::uint32_t, std::uint32_t> process_id_to_session_id(std::uint32_t process_id) override;
  InformationAnswer query_process_command_line(Handle process, std::span<std::uint8_t> buffer) override;
  std::expected<void, std::uint32_t> terminate_process(Handle process, std::uint32_t exit_code) override;
  std::uint32_t wait_for_process(Handle process, std::uint32_t timeout_ms) override;
  std::expected<ProcessInformation, std::uint32_t> create_process(std::string_view application,
                                                                 std::string_view command_line,
                                                                 std::uint32_t creation_flags) override;
  std::expected<void, std::uint32_t> close_handle(Handle object) override;
  std::expected<Handle, std::uint32_t> create_toolhelp32_snapshot(std::uint32_t flags, std::uint32_t process_id) override;
  std::expected<ProcessEntry, std::uint32_t> process32_first(Handle snapshot, std::uint32_t entry_size) override;
  std::expected<ProcessEntry, std::uint32_t> process32_next(Handle snapshot, std::uint32_t entry_size) override;
  std::expected<std::uint32_t, std::uint32_t> get_file_version_info_size(std::string_view path) override;
  std::expected<void, std::uint32_t> get_file_version_info(std::string_view path, std::span<std::uint8_t> block) override;
  std::optional<VersionValue> ver_query_value(ByteView block, std::string_view sub_block) override;

  // Handles held open (processes, tokens, snapshots).
  std::size_t open_handles() const;

 private:
  struct Opened {
    enum class Kind { kProcess, kToken, kSnapshot } kind = Kind::kProcess;
    std::uint32_t process_id = 0;
    std::uint32_t access = 0;
    std::uint64_t creation = 0;
    std::vector<ProcessEntry> entries;
    std::size_t next = 0;
  };
  std::expected<const Opened*, std::uint32_t> opened(Handle handle, Opened::Kind kind) const;
  Handle add(Opened opened);

  mutable std::mutex mutex_;
  std::map<Handle, Opened> handles_;
  Handle next_handle_ = 0x1004;
};

}  // namespace qm::os
