#include "app/startup/single_instance.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "testing/temp_env.h"

namespace qm::app {
namespace {

std::string instance_test_name(const char* what) {
  return single_instance_name(std::filesystem::path("/tmp/qm-instance-test") / what / std::to_string(::getpid()));
}

TEST(SingleInstanceTest, SecondClaimFindsTheLockTakenAndHandsItsArgumentsOver) {
  const std::string name = instance_test_name("hand-over");
  auto first = SingleInstance::claim(name);
  ASSERT_TRUE(first->held());
  std::mutex mutex;
  std::vector<SecondLaunch> received;
  first->serve([&](SecondLaunch launch) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(launch));
  });

  auto second = SingleInstance::claim(name);
  EXPECT_FALSE(second->held());
  EXPECT_TRUE(hand_over(name, {{"--settings", "x y"}, "/home/me"}));
  std::lock_guard lock(mutex);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"--settings", "x y"}));
  EXPECT_EQ(received[0].working_folder, "/home/me");
}

TEST(SingleInstanceTest, LockOfAKilledProcessIsNotStale) {
  const std::string name = instance_test_name("killed");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = SingleInstance::claim(name);
    ::pause();
    ::_exit(0);
  }
  // Wait until the child holds the lock, then end the child we started, by its id.
  for (int i = 0; i < 500 && SingleInstance::claim(name)->held(); ++i) ::usleep(2000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(SingleInstance::claim(name)->held());
}

TEST(SingleInstanceTest, HandOverToAnInstanceThatDoesNotAnswerGivesUpInTime) {
  const std::string name = instance_test_name("silent");
  auto first = SingleInstance::claim(name);  // holds the lock but serves nothing
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hand_over(name, {{"--demo"}, "/"}, std::chrono::milliseconds(200)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SingleInstanceTest, NamesDifferPerDataFolder) {
  EXPECT_NE(single_instance_name("/a/Quillmere"), single_instance_name("/b/Quillmere"));
  EXPECT_EQ(single_instance_name("/a/Quillmere"), single_instance_name("/a/./Quillmere"));
}

}  // namespace
}  // namespace qm::app
