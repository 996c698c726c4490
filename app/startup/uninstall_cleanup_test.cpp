#include "app/startup/uninstall_cleanup.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "platform/autostart/autostart_entry.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

TEST(UninstallCleanupTest, RemovesTheAutostartEntryAndRunsTwiceHarmlessly) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  auto& registry = desktop.registry();
  registry.set_string(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName,
                      "\"C:\\Program Files\\Quillmere\\quillmere.exe\" --minimized");
  EXPECT_EQ(uninstall_cleanup(desktop), 0);
  EXPECT_FALSE(registry.value(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName));
  EXPECT_EQ(uninstall_cleanup(desktop), 0);
  EXPECT_FALSE(std::filesystem::exists(env.data_dir() / "logs"));
}

TEST(UninstallCleanupTest, AnUndoStepThatFailsSetsBitZero) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  auto& registry = desktop.registry();
  registry.set_string(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName, "\"q.exe\" --minimized");
  registry.deny_access(os::kHkeyCurrentUser, platform::kRunKey);
  EXPECT_EQ(uninstall_cleanup(desktop) & 1, 1);
}

}  // namespace
}  // namespace qm::app
