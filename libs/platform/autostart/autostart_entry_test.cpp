#include "platform/autostart/autostart_entry.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/atomic_file.h"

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

namespace qm::platform {
namespace {

class DesktopAutostartTest : public AutostartTest {
 protected:
  void SetUp() override { desktop_.processes().set_own_image_path(std::string("/opt/Quill mere/quillmere")); }
};

TEST_F(DesktopAutostartTest, TheDesktopEntryFollowsTheSwitchBesideTheRunValue) {
  const XdgAutostart desktop_entry(env_.local_app_data() / "config" / "autostart");
  const AutostartEntry entry(registry(), desktop_.processes(), desktop_entry);
  ASSERT_TRUE(entry.autostart_set(true));
  EXPECT_TRUE(registry().value(os::kHkeyCurrentUser, kRunKey, kAutostartValueName));
  auto text = read_file(desktop_entry.file());
  ASSERT_TRUE(text);
  const std::string entry_text(text->begin(), text->end());
  EXPECT_TRUE(entry_text.starts_with("[Desktop Entry]\nType=Application\n")) << entry_text;
  EXPECT_NE(entry_text.find("\nExec=\"/opt/Quill mere/quillmere\" --minimized\n"), std::string::npos) << entry_text;
  EXPECT_FALSE(std::filesystem::exists(desktop_entry.file().string() + ".tmp"));

  ASSERT_TRUE(entry.autostart_set(false));
  EXPECT_FALSE(std::filesystem::exists(desktop_entry.file()));
  EXPECT_FALSE(registry().value(os::kHkeyCurrentUser, kRunKey, kAutostartValueName));
  EXPECT_TRUE(entry.autostart_set(false)) << "removing what is gone is fine";
}

TEST_F(DesktopAutostartTest, SwitchingOffRemovesTheDesktopEntryEvenWhenTheRunValueCannotGo) {
  const XdgAutostart desktop_entry(env_.local_app_data() / "autostart");
  const AutostartEntry entry(registry(), desktop_.processes(), desktop_entry);
  ASSERT_TRUE(entry.autostart_set(true));
  registry().deny_access(os::kHkeyCurrentUser, kRunKey);
  EXPECT_FALSE(entry.autostart_set(false));
  EXPECT_FALSE(std::filesystem::exists(desktop_entry.file()));
}

TEST(XdgAutostartEntryTest, TheProgramPathIsOneQuotedArgument) {
  struct Case {
    std::string_view program;
    std::optional<std::string_view> exec;
  } cases[] = {
      {"/usr/bin/quillmere", R"(Exec="/usr/bin/quillmere" --minimized)"},
      {"/home/a b/100%/q", R"(Exec="/home/a b/100%%/q" --minimized)"},
      {"/x/$HOME/`id`/\"q\"", R"(Exec="/x/\\$HOME/\\`id\\`/\\"q\\"" --minimized)"},
      {"/x\\y", R"(Exec="/x\\\\y" --minimized)"},
      {"/x\nExec=/bin/evil", std::nullopt},
  };
  for (const Case& c : cases) {
    auto entry = xdg_autostart_entry(c.program);
    ASSERT_EQ(entry.has_value(), c.exec.has_value()) << c.program;
    if (c.exec) {
      EXPECT_NE(entry->find(std::string("\n") + std::string(*c.exec) + "\n"), std::string::npos) << *entry;
    }
  }
}

TEST(XdgAutostartEntryTest, TheFolderHonoursAnAbsoluteConfigHome) {
  testing::TempEnv env;
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> kept = old_config ? std::optional<std::string>(old_config) : std::nullopt;
  const char* old_home = std::getenv("HOME");
  const std::optional<std::string> kept_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  const std::string home = (env.local_app_data() / "home").string();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(XdgAutostart::for_user()->file(), std::filesystem::path("/cfg/autostart/quillmere.desktop"));
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(XdgAutostart::for_user()->file(), std::filesystem::path(home) / ".config/autostart/quillmere.desktop");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(XdgAutostart::for_user()->file(), std::filesystem::path(home) / ".config/autostart/quillmere.desktop");
  if (kept) {
    setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
  }
  if (kept_home) {
    setenv("HOME", kept_home->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace
}  // namespace qm::platform
