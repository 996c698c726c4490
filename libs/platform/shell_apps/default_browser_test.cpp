#include "platform/shell_apps/default_browser.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_system_shell.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class DefaultBrowserTest : public ::testing::Test {
 protected:
  std::optional<BrowserApp> browser() { return default_browser_app(desktop_.shell(), desktop_.processes()); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(DefaultBrowserTest, TheHandlerOfHttpsIsNamedLikeAProcess) {
  EXPECT_FALSE(browser());
  desktop_.processes().install_executable("C:\\Browsers\\Fast.EXE", os::VersionResource::described("Fast Browser (64-bit)"));
  desktop_.shell().set_default_handler("https", "C:\\Browsers\\Fast.EXE");
  EXPECT_EQ(browser(), (BrowserApp{"Fast Browser", "C:\\Browsers\\Fast.EXE"}));
  desktop_.shell().set_default_handler("https", "C:\\Browsers\\plain.exe");
  EXPECT_EQ(browser(), (BrowserApp{"plain", "C:\\Browsers\\plain.exe"})) << "no version resource: the file stem";
}

TEST_F(DefaultBrowserTest, AHandlerThatIsNoExecutableGivesNone) {
  for (const char* path : {"C:\\Browsers\\launch.cmd", "C:\\Browsers\\exe", ""}) {
    desktop_.shell().set_default_handler("https", path);
    EXPECT_FALSE(browser()) << path;
  }
}

}  // namespace
}  // namespace qm::platform
