#include "platform/system_info/system_info.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_registry.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::string_view kCryptography = "SOFTWARE\\Microsoft\\Cryptography";
constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class SystemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.machine().set_computer_name("STUDIO-7");
    registry().delete_value(os::kHkeyLocalMachine, kCryptography, "MachineGuid");
  }
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  std::string id() { return SystemInfo(desktop_.registry(), desktop_.machine()).device_id(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(SystemInfoTest, TheIdentifierIgnoresWhiteSpaceAroundTheMachineGuid) {
  registry().set_string(os::kHkeyLocalMachine, kCryptography, "MachineGuid", "6b29fc40-ca47-1067-b31d-00dd010662da");
  const std::string bare = id();
  EXPECT_EQ(bare.size(), 64u);
  EXPECT_EQ(bare.find_first_not_of("0123456789abcdef"), std::string::npos);
  registry().set_string(os::kHkeyLocalMachine, kCryptography, "MachineGuid",
                        " 6b29fc40-ca47-1067-b31d-00dd010662da\r\n");
  EXPECT_EQ(id(), bare);
}

TEST_F(SystemInfoTest, WithoutAMachineGuidTheDeviceNameStandsIn) {
  const std::string by_name = id();
  EXPECT_EQ(id(), by_name);
  registry().set_string(os::kHkeyLocalMachine, kCryptography, "MachineGuid", " \t ");
  EXPECT_EQ(id(), by_name);
  registry().set_string(os::kHkeyLocalMachine, kCryptography, "MachineGuid", "STUDIO-7");
  EXPECT_EQ(id(), by_name) << "the same identity text gives the same identifier";
}

TEST_F(SystemInfoTest, TheNameIsKeptOnceRead) {
  SystemInfo info(desktop_.registry(), desktop_.machine());
  EXPECT_EQ(info.device_name(), "STUDIO-7");
  desktop_.machine().set_computer_name("RENAMED");
  EXPECT_EQ(info.device_name(), "STUDIO-7");
  EXPECT_EQ(SystemInfo(desktop_.registry(), desktop_.machine()).device_name(), "RENAMED");
}

TEST_F(SystemInfoTest, TheNameFallsBackToTheEnvironmentThenUnknown) {
  desktop_.machine().set_name_failure(os::kErrorAccessDenied);
  ::setenv("COMPUTERNAME", "FROM-ENV", 1);
  EXPECT_EQ(read_computer_name(desktop_.machine()), "FROM-ENV");
  ::setenv("COMPUTERNAME", "bad\xFF", 1);
  EXPECT_EQ(read_computer_name(desktop_.machine()), "unknown");
  ::unsetenv("COMPUTERNAME");
  EXPECT_EQ(read_computer_name(desktop_.machine()), "unknown");
}

TEST_F(SystemInfoTest, BuildNumbersParseStrictly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"22631", 22631}, {" 22631 ", 22631}, {"+22631", 22631}, {"22631.1", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt}, {"-1", std::nullopt}, {"++1", std::nullopt}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_build_number(c.text), c.want) << c.text;
}

TEST_F(SystemInfoTest, TheBuildFallsThroughToCurrentBuild) {
  registry().set_string(os::kHkeyLocalMachine, kCurrentVersion, "CurrentBuildNumber", "22631.1");
  registry().set_string(os::kHkeyLocalMachine, kCurrentVersion, "CurrentBuild", "19045");
  EXPECT_EQ(windows_build_of(registry()), 19045u);
  registry().delete_value(os::kHkeyLocalMachine, kCurrentVersion, "CurrentBuildNumber");
  registry().delete_value(os::kHkeyLocalMachine, kCurrentVersion, "CurrentBuild");
  EXPECT_EQ(windows_build_of(registry()), 0u);
  EXPECT_EQ(os_name_of_build(0), "Windows 10");
  EXPECT_EQ(os_name_of_build(21999), "Windows 10");
  EXPECT_EQ(os_name_of_build(22000), "Windows 11");
}

}  // namespace
}  // namespace qm::platform
