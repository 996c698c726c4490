#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/processes.h"

namespace qm::os {

class DesktopClock;
class SimulatedWindows;

inline constexpr const char* kSignedInUserSid = "S-1-5-21-3623811015-3361044348-30300820-1001";
inline constexpr const char* kLocalSystemSid = "S-1-5-18";
// The Windows session the signed-in user's programs run in.
inline constexpr std::uint32_t kSignedInSessionId = 1;

// A program a test starts, as the system would see it.
struct ProgramStart {
  std::string image_path;                   // "C:\\Windows\\System32\\notepad.exe"
  std::optional<std::uint32_t> process_id;  // this id (it must be free); else the lowest free one
  std::uint32_t parent_process_id = 0;
  std::uint32_t integrity = kIntegrityMedium;
  std::string user_sid = kSignedInUserSid;
  bool accessible = true;            // false: OpenProcess is refused, as for a protected process
  bool image_path_readable = true;   // false: only the device form of the path can be read
  bool device_path_readable = true;  // false: no form of the path can be read
  std::optional<std::string> listed_name;  // the process list's name when it is not the image's file name
  // What it was started with; none: the image path in quotes, as a start without one gives.
  std::optional<std::string> command_line;
};

// The processes of the simulated desktop: the program itself (its id the Linux one, its image
// the real executable), "System" with id 4, and the programs tests start. Ids are multiples of
// 4; a new program gets the lowest free one, so an id comes back as soon as the process that had
// it ended and no handle holds it any more. Creation times follow the desktop's wall clock and
// strictly increase. Executables are records (path, version resource), not files.
class SimulatedProcesses final : public Processes {
 public:
  SimulatedProcesses(DesktopClock& clock, SimulatedWindows& windows, std::uint32_t own_process_id);
  ~SimulatedProcesses() override;
  SimulatedProcesses(const SimulatedProcesses&) = delete;
  SimulatedProcesses& operator=(const SimulatedProcesses&) = delete;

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
  std::expected<void, std::uint32_t> close_handle(Handle object) override;
  std::expected<Handle, std::uint32_t> create_toolhelp32_snapshot(std::uint32_t flags, std::uint32_t process_id) override;
  std::expected<ProcessEntry, std::uint32_t> process32_first(Handle snapshot, std::uint32_t entry_size) override;
  std::expected<ProcessEntry, std::uint32_t> process32_next(Handle snapshot, std::uint32_t entry_size) override;
  std::expected<std::uint32_t, std::uint32_t> get_file_version_info_size(std::string_view path) override;
  std::expected<void, std::uint32_t> get_file_version_info(std::string_view path, std::span<std::uint8_t> block) override;
  std::optional<VersionValue> ver_query_value(ByteView block, std::string_view sub_block) override;
  std::expected<void, std::uint32_t> terminate_process(Handle process, std::uint32_t exit_code) override;
  std::uint32_t wait_for_process(Handle process, std::uint32_t timeout_ms) override;
  std::expected<ProcessInformation, std::uint32_t> create_process(std::string_view application,
                                                                 std::string_view command_line,
                                                                 std::uint32_t creation_flags) override;

  // A program the system knows how to start: given the path CreateProcessW was asked for, the
  // launcher starts it and answers its process id, or none when the path is not its program.
  // Paths no launcher takes fail with ERROR_FILE_NOT_FOUND.
  using Launcher = std::function<std::optional<std::uint32_t>(std::string_view application)>;
  void add_launcher(Launcher launcher);
  // Runs after a program ended (outside the facility's lock), with its process id.
  void add_exit_listener(std::function<void(std::uint32_t process_id)> listener);
  // The program runs in a job that does not allow breaking away: a start asking for it is refused.
  void set_breakaway_refused(bool refused);
  // Every following CreateProcessW fails with `error` until cleared.
  void set_start_failure(std::optional<std::uint32_t> error);
  // What CreateProcessW was asked, oldest first.
  struct CreateCall {
    std::string application;
    std::uint32_t creation_flags = 0;
    std::string command_line;
  };
  std::vector<CreateCall> create_calls() const;

  // A program with this image starts; answers its process id.
  std::uint32_t start_program(const ProgramStart& start);
  // The program ends; its windows close with it.
  void exit_program(std::uint32_t process_id);
  bool running(std::uint32_t process_id) const;

  // Executable files and their version resources (paths compare without regard to case). A
  // block as the file holds it stands for a resource that may be malformed.
  void install_executable(std::string path, const VersionResource& version);
  void install_version_block(std::string path, Bytes block);
  // What VerQueryValueW answers instead of looking into the block (a misbehaving system); none
  // goes back to looking.
  void set_version_query_override(std::function<std::optional<VersionValue>(std::string_view sub_block)> answer);

  // The program's own executable path; none makes GetModuleFileNameW fail.
  void set_own_image_path(std::optional<std::string> path);
  // Runs after each successful open_process, outside the facility's lock, with the process id:
  // a program that exits there exits while the caller asks about it.
  void set_after_open(std::function<void(std::uint32_t process_id)> hook);

  // Handles the program holds open (processes, tokens, snapshots).
  std::size_t open_handles() const;

  struct Process;
  struct OpenHandle;

 private:
  std::expected<std::shared_ptr<Process>, std::uint32_t> process_of(Handle handle, std::uint32_t wanted_access) const;
  std::uint32_t free_process_id() const;
  std::uint64_t next_creation_time();
  Handle add(OpenHandle handle);
  void forget_if_done(const std::shared_ptr<Process>& process);

  DesktopClock& clock_;
  SimulatedWindows& windows_;
  const std::uint32_t own_process_id_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Process>> processes_;
  std::map<Handle, std::unique_ptr<OpenHandle>> handles_;
  std::map<std::string, Bytes> version_blocks_;  // by lower-case path
  std::function<std::optional<VersionValue>(std::string_view)> version_override_;
  std::function<void(std::uint32_t)> after_open_;
  std::optional<std::string> own_image_;
  std::vector<Launcher> launchers_;
  std::vector<std::function<void(std::uint32_t)>> exit_listeners_;
  std::vector<CreateCall> create_calls_;
  bool breakaway_refused_ = false;
  std::optional<std::uint32_t> start_failure_;
  std::uint64_t last_creation_ = 0;
  std::uint64_t next_order_ = 0;
  Handle next_handle_ = 0x3004;
};

}  // namespace qm::os
