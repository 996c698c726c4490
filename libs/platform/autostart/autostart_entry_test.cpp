#include "platform/autostart/autostart_entry.h"

#include <gtest/gtest.h>

#include "base/platform_error.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/system_errors.h"
#include "platform/registry/registry_access.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::string_view kExe = "C:\\Program Files\\Quillmere\\Quillmere.exe";

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop_.processes().set_own_image_path(std::string(kExe)); }
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  AutostartEntry entry() { return AutostartEntry(desktop_.registry(), desktop_.processes()); }
  void run(std::string_view command) { registry().set_string(os::kHkeyCurrentUser, kRunKey, kAutostartValueName, command); }
  void approved(Bytes state) {
    registry().set_value(os::kHkeyCurrentUser, kStartupApprovedKey, kAutostartValueName, os::kRegBinary, state);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(AutostartTest, SwitchingOnWritesTheCommandAndLiftsTaskManagersSwitchOff) {
  approved({3, 0, 0, 0});
  ASSERT_TRUE(entry().autostart_set(true));
  EXPECT_EQ(reg_get_string(registry(), RegistryRoot::kCurrentUser, kRunKey, kAutostartValueName, false),
            "\"C:\\Program Files\\Quillmere\\Quillmere.exe\" --minimized");
  EXPECT_EQ(registry().value(os::kHkeyCurrentUser, kStartupApprovedKey, kAutostartValueName)->data,
            (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(entry().autostart_state(), true);
  EXPECT_FALSE(entry().autostart_blocked_by_user());

  ASSERT_TRUE(entry().autostart_set(false));
  EXPECT_FALSE(registry().value(os::kHkeyCurrentUser, kRunKey, kAutostartValueName));
  EXPECT_FALSE(registry().value(os::kHkeyCurrentUser, kStartupApprovedKey, kAutostartValueName));
  EXPECT_EQ(entry().autostart_state(), false);
  EXPECT_TRUE(entry().autostart_set(false)) << "removing what is gone is fine";
}

TEST_F(AutostartTest, TheStateComparesOnlyTheProgramPart) {
  struct Case {
    std::string_view command;
    std::optional<Bytes> state;
    bool want;
  } cases[] = {
      {"\"c:\\program files\\quillmere\\QUILLMERE.EXE\" --minimized", std::nullopt, true},
      {"  \"C:\\Program Files\\Quillmere\\Quillmere.exe\"", std::nullopt, true},
      {"\"C:\\Program Files\\Quillmere\\Quillmere.exe", std::nullopt, true},
      {"C:\\Program Files\\Quillmere\\Quillmere.exe --minimized", std::nullopt, false},
      {"\"C:\\Other\\Quillmere.exe\" --minimized", std::nullopt, false},
      {"\"C:\\Program Files\\Quillmere\\Quillmere.exe\"", Bytes{}, true},
      {"\"C:\\Program Files\\Quillmere\\Quillmere.exe\"", Bytes{3, 0}, false},
      {"\"C:\\Program Files\\Quillmere\\Quillmere.exe\"", Bytes{2, 0}, true},
  };
  for (const auto& c : cases) {
    run(c.command);
    registry().delete_value(os::kHkeyCurrentUser, kStartupApprovedKey, kAutostartValueName);
    if (c.state) approved(*c.state);
    EXPECT_EQ(entry().autostart_state(), c.want) << c.command;
  }
}

TEST_F(AutostartTest, BlockedByUserNeedsTheRunValueAndTheSwitchOff) {
  approved({1});
  EXPECT_FALSE(entry().autostart_blocked_by_user());
  run("anything at all");
  EXPECT_TRUE(entry().autostart_blocked_by_user());
  approved({});
  EXPECT_FALSE(entry().autostart_blocked_by_user());
}

TEST_F(AutostartTest, AnUnknownProgramPathIsTheError) {
  desktop_.processes().set_own_image_path(std::nullopt);
  auto state = entry().autostart_state();
  ASSERT_FALSE(state);
  EXPECT_TRUE(platform_error_text(state.error()).starts_with("the path of the running executable is unknown: "));
  EXPECT_FALSE(entry().autostart_set(true));
  EXPECT_FALSE(registry().value(os::kHkeyCurrentUser, kRunKey, kAutostartValueName));
}

TEST_F(AutostartTest, ARefusedWriteStopsWithItsCall) {
  registry().deny_access(os::kHkeyCurrentUser, kRunKey);
  auto result = entry().autostart_set(true);
  ASSERT_FALSE(result);
  EXPECT_EQ(platform_error_text(result.error()), "RegCreateKeyExW: Win32 error 0x5");
  EXPECT_FALSE(registry().value(os::kHkeyCurrentUser, kStartupApprovedKey, kAutostartValueName));
}

}  // namespace
}  // namespace qm::platform
