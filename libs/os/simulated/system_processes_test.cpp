#include "os/simulated/system_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/files.h"
#include "os/simulated/simulated_processes.h"
#include "os/system_errors.h"

namespace qm::os {
namespace {

std::vector<ProcessEntry> snapshot_of(SystemProcesses& processes) {
  std::vector<ProcessEntry> out;
  auto snapshot = processes.create_toolhelp32_snapshot(kTh32csSnapProcess, 0);
  EXPECT_TRUE(snapshot);
  if (!snapshot) return out;
  for (auto entry = processes.process32_first(*snapshot, kProcessEntrySize); entry;
       entry = processes.process32_next(*snapshot, kProcessEntrySize))
    out.push_back(*entry);
  EXPECT_TRUE(processes.close_handle(*snapshot));
  return out;
}

std::uint64_t creation_of(SystemProcesses& processes, std::uint32_t process_id) {
  auto process = processes.open_process(kProcessQueryLimitedInformation, false, process_id);
  EXPECT_TRUE(process) << process_id;
  if (!process) return 0;
  auto times = processes.get_process_times(*process);
  (void)processes.close_handle(*process);
  return times ? times->creation : 0;
}

// A child started now, paused until the test lets it go.
class PausedChild {
 public:
  PausedChild() {
    if (::pipe(hold_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char byte = 0;
      ::close(hold_[1]);
      (void)!::read(hold_[0], &byte, 1);
      ::_exit(0);
    }
    ::close(hold_[0]);
  }
  ~PausedChild() {
    ::close(hold_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::uint32_t id() const { return static_cast<std::uint32_t>(pid_); }

 private:
  int hold_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(SystemProcesses, ListsThisProcessWithItsParentAndFileAndItsChildAsNewer) {
  SystemProcesses processes;
  PausedChild child;
  ASSERT_GT(child.id(), 0u);
  const std::uint32_t own = processes.get_current_process_id();
  const auto listed = snapshot_of(processes);
  const auto find = [&](std::uint32_t id) {
    return std::ranges::find(listed, id, &ProcessEntry::process_id);
  };
  ASSERT_NE(find(own), listed.end());
  EXPECT_EQ(find(own)->parent_process_id, static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ(find(own)->exe_file, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  ASSERT_NE(find(child.id()), listed.end());
  EXPECT_EQ(find(child.id())->parent_process_id, own);

  const std::uint64_t parent_created = creation_of(processes, static_cast<std::uint32_t>(::getppid()));
  const std::uint64_t own_created = creation_of(processes, own);
  EXPECT_GT(own_created, kFileTimeAtUnixEpoch);
  EXPECT_LE(parent_created, own_created);
  EXPECT_LE(own_created, creation_of(processes, child.id()));
  EXPECT_EQ(processes.get_module_file_name(), std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(processes.open_handles(), 0u);
}

TEST(SystemProcesses, AnsweredAsTheSystemWouldForMissingProcessesAndTheUsersToken) {
  SystemProcesses processes;
  // Beyond the kernel's largest process id.
  EXPECT_EQ(processes.open_process(kProcessQueryLimitedInformation, false, 0x7FFFFFF0).error(), kErrorInvalidParameter);
  EXPECT_EQ(processes.open_process(kProcessQueryLimitedInformation, false, 0).error(), kErrorInvalidParameter);
  EXPECT_EQ(own_user_sid(processes), std::string(kSignedInUserSid));
  EXPECT_EQ(processes.process_id_to_session_id(processes.get_current_process_id()), kSignedInSessionId);
  // Process 1 belongs to another user here unless the tests run as root.
  if (::geteuid() != 0) {
    auto init = processes.open_process(kProcessQueryLimitedInformation, false, 1);
    ASSERT_TRUE(init);
    EXPECT_EQ(processes.open_process_token(*init, kTokenQuery).error(), kErrorAccessDenied);
    (void)processes.close_handle(*init);
  }
  EXPECT_EQ(processes.open_handles(), 0u);
}

}  // namespace
}  // namespace qm::os

namespace qm::os {
namespace {

// A child whose arguments are the test's: a shell waiting on its input until the test closes it.
class ChildWithArguments {
 public:
  explicit ChildWithArguments(std::vector<std::string> arguments) {
    if (::pipe(hold_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(hold_[0], 0);
      ::close(hold_[1]);
      std::vector<char*> argv;
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv("/bin/sh", argv.data());
      ::_exit(127);
    }
    ::close(hold_[0]);
  }
  ~ChildWithArguments() {
    ::close(hold_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::uint32_t id() const { return static_cast<std::uint32_t>(pid_); }

 private:
  int hold_[2] = {-1, -1};
  pid_t pid_ = -1;
};

std::string command_line_read(SystemProcesses& processes, std::uint32_t process_id) {
  auto process = processes.open_process(kProcessQueryLimitedInformation, false, process_id);
  EXPECT_TRUE(process);
  if (!process) return {};
  const InformationAnswer size = processes.query_process_command_line(*process, {});
  EXPECT_EQ(size.status, kStatusInfoLengthMismatch);
  std::vector<std::uint8_t> buffer(size.return_length);
  const InformationAnswer read = processes.query_process_command_line(*process, buffer);
  EXPECT_EQ(read.status, kStatusSuccess);
  EXPECT_EQ(read.return_length, size.return_length);
  (void)processes.close_handle(*process);
  std::uint16_t length = 0;
  std::memcpy(&length, buffer.data(), sizeof length);
  EXPECT_EQ(length + kUnicodeStringHeadSize, buffer.size());
  return utf8_from_utf16(utf16_from_le_bytes(ByteView(buffer).subspan(kUnicodeStringHeadSize)));
}

TEST(SystemProcesses, AnotherProcesssCommandLineIsItsArgumentsQuotedAsTheSystemParsesThem) {
  ChildWithArguments child({"sh", "-c", "read line", "--user-data-dir=/home/u/My Profile", "a\"b", "", "c:\\x\\",
                            "z\xc3\xa4"});
  ASSERT_GT(child.id(), 0u);
  // The exec has happened once /proc shows the shell's own arguments.
  for (int i = 0; i < 500 && linux_command_line(child.id()).value_or("").find("read") == std::string::npos; ++i)
    ::usleep(2000);
  SystemProcesses processes;
  EXPECT_EQ(command_line_read(processes, child.id()),
            "sh -c \"read line\" \"--user-data-dir=/home/u/My Profile\" \"a\\\"b\" \"\" c:\\x\\ z\xc3\xa4");
  EXPECT_EQ(processes.open_handles(), 0u);
  EXPECT_EQ(linux_command_line(0x7ffffff0), std::unexpected(kErrorInvalidParameter));
}

}  // namespace
}  // namespace qm::os
