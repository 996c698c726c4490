#include "platform/instance_lock/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "os/simulated/system_instance_locks.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceLockTest : public ::testing::Test {
 protected:
  fs::path folder(const char* name) const { return dir_.path() / name / "Quillmere"; }
  InstanceClaim claim(const fs::path& data_dir, SecondLaunch launch = {{"--settings"}, "/home/me"},
                      std::chrono::milliseconds limit = 3s) {
    return claim_instance(system_, data_dir, launch, limit);
  }
  // The first instance, serving hand-overs into `received`.
  std::unique_ptr<InstanceLock> first_instance(const fs::path& data_dir) {
    InstanceClaim first = claim(data_dir);
    EXPECT_EQ(first.outcome, InstanceClaimOutcome::kRuns);
    EXPECT_TRUE(first.warnings.empty()) << first.warnings.front();
    first.lock->serve([this](SecondLaunch launch) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(launch));
    });
    return std::move(first.lock);
  }
  std::vector<SecondLaunch> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  testing::TempDir dir_;
  os::SystemInstanceLocks system_;
  std::mutex mutex_;
  std::vector<SecondLaunch> received_;
};

TEST_F(InstanceLockTest, ASecondStartHandsItsArgumentsToTheFirst) {
  const auto first = first_instance(folder("a"));
  const InstanceClaim second = claim(folder("a"), {{"--settings", "x y"}, "/home/me"});
  EXPECT_EQ(second.outcome, InstanceClaimOutcome::kHandedOver);
  ASSERT_EQ(received().size(), 1u);
  EXPECT_EQ(received()[0].arguments, (std::vector<std::string>{"--settings", "x y"}));
  EXPECT_EQ(received()[0].working_folder, "/home/me");
}

// A data folder reached through a symbolic link once let two processes open one database: the
// lock follows the folder, and its file names where the holder takes hand-overs.
TEST_F(InstanceLockTest, AStartThroughASymbolicLinkToTheFolderHandsOverToItsHolder) {
  const auto first = first_instance(folder("real"));
  fs::create_directories(dir_.path() / "link");
  fs::create_directory_symlink(folder("real"), dir_.path() / "link" / "Quillmere");
  const InstanceClaim second = claim(dir_.path() / "link" / "Quillmere");
  EXPECT_EQ(second.outcome, InstanceClaimOutcome::kHandedOver);
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(InstanceLockTest, AHolderThatDoesNotAnswerIsNamedAndTheStartEnds) {
  InstanceClaim first = claim(folder("a"));  // holds the folder but serves nothing
  ASSERT_EQ(first.outcome, InstanceClaimOutcome::kRuns);
  for (const fs::path& path : {folder("a"), fs::path(folder("a").string() + "/.")}) {
    const auto start = std::chrono::steady_clock::now();
    const InstanceClaim second = claim(path, {}, 300ms);
    EXPECT_EQ(second.outcome, InstanceClaimOutcome::kHeldElsewhere) << path;
    EXPECT_EQ(second.holder, ::getpid()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << path;
  }
}

TEST_F(InstanceLockTest, TheLockOfAKilledProcessIsNotStale) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::SystemInstanceLocks own;
    InstanceClaim held = claim_instance(own, folder("killed"), {}, 1s);
    (void)::write(ready[1], held.outcome == InstanceClaimOutcome::kRuns ? "r" : "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'r');
  EXPECT_EQ(claim(folder("killed"), {}, 300ms).outcome, InstanceClaimOutcome::kHeldElsewhere);
  // End the child we started, by its id: whatever way a holder ends, the folder is free again.
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(claim(folder("killed")).outcome, InstanceClaimOutcome::kRuns);
}

// Another local user could take the single-instance name (it is derived from the uid and the
// path, and abstract names have no permissions): a second start then handed its folder and
// switches to a stranger and ended. It now checks the listener's credentials first.
TEST_F(InstanceLockTest, ANameHeldByAnotherUsersProcessIsHandedNothing) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const fs::path data_dir = folder("squatted");
  const std::string name = single_instance_name(::getuid(), data_dir);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    // The stranger listens on the name and takes whatever comes.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    os::SystemInstanceLocks own;
    auto listener = own.listen(name);
    (void)::write(ready[1], listener ? "r" : "x", 1);
    if (!listener) ::_exit(1);
    while (auto connection = (*listener)->accept()) {
      char body[256];
      (void)connection->receive_exactly(std::span(body, 4), 1s);
      (void)connection->send_all("k", 1s);
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'r');

  InstanceClaim first = claim(data_dir);
  EXPECT_EQ(first.outcome, InstanceClaimOutcome::kRuns);
  ASSERT_EQ(first.warnings.size(), 1u);
  EXPECT_EQ(first.warnings[0], "the single-instance name is held by process " + std::to_string(stranger) +
                                   " of another user (uid 65534): this start hands nothing to it");
  // The instance still takes hand-overs, where its lock file says, and gets them.
  first.lock->serve([this](SecondLaunch launch) {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(launch));
  });
  EXPECT_EQ(claim(data_dir).outcome, InstanceClaimOutcome::kHandedOver);
  EXPECT_EQ(received().size(), 1u);

  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
}

TEST_F(InstanceLockTest, NamesDifferPerUserAndDataFolderPath) {
  EXPECT_NE(single_instance_name(1000, "/a/Quillmere"), single_instance_name(1000, "/b/Quillmere"));
  EXPECT_NE(single_instance_name(1000, "/a/Quillmere"), single_instance_name(1001, "/a/Quillmere"));
  EXPECT_EQ(single_instance_name(1000, "/a/Quillmere"), single_instance_name(1000, "/a/./Quillmere"));
}

TEST_F(InstanceLockTest, TheLockFileNamesItsHolderAndWhereItListens) {
  const InstanceClaim first = claim(folder("a"));
  ASSERT_EQ(first.outcome, InstanceClaimOutcome::kRuns);
  EXPECT_EQ(system_.read_note(folder("a") / kInstanceLockFile),
            "process " + std::to_string(::getpid()) + "\nendpoint " + single_instance_name(::getuid(), folder("a")) +
                "\n");
  EXPECT_EQ(fs::status(folder("a") / kInstanceLockFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace qm::platform
