#include "platform/screen/presentation.h"

#include <expected>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kTooSmall = 122;
constexpr std::int32_t kNoShell = static_cast<std::int32_t>(0x80004005u);

TEST(UserPresentingTest, NotificationStateThenTheDisplaysDecide) {
  struct Row {
    const char* what;
    std::expected<std::uint32_t, std::int32_t> state;
    std::uint32_t topology;
    std::vector<std::uint32_t> topology_failures;
    bool presenting;
  } rows[] = {
      {"free, extended displays", os::kQunsAcceptsNotifications, os::kTopologyExtend, {}, false},
      {"not present", os::kQunsNotPresent, os::kTopologyExtend, {}, true},
      {"busy", os::kQunsBusy, os::kTopologyExtend, {}, true},
      {"full-screen game", os::kQunsRunningD3dFullScreen, os::kTopologyExtend, {}, true},
      {"presentation mode", os::kQunsPresentationMode, os::kTopologyExtend, {}, true},
      {"quiet time goes on to the displays", os::kQunsQuietTime, os::kTopologyExtend, {}, false},
      {"an app's own state", os::kQunsApp, os::kTopologyInternal, {}, false},
      {"cloned displays", os::kQunsAcceptsNotifications, os::kTopologyClone, {}, true},
      {"failed state query, cloned", std::unexpected(kNoShell), os::kTopologyClone, {}, true},
      {"buffers too small twice, then cloned", os::kQunsAcceptsNotifications, os::kTopologyClone,
       {kTooSmall, kTooSmall}, true},
      {"buffers too small three times", os::kQunsAcceptsNotifications, os::kTopologyClone,
       {kTooSmall, kTooSmall, kTooSmall}, false},
      {"another failure", os::kQunsAcceptsNotifications, os::kTopologyClone, {87}, false},
  };
  for (const Row& row : rows) {
    testing::TempEnv env;
    os::Desktop desktop(env.os_root());
    desktop.monitors().set_user_notification_state(row.state);
    desktop.monitors().set_display_topology(row.topology);
    desktop.monitors().fail_display_topology(row.topology_failures);
    EXPECT_EQ(user_presenting(desktop.monitors()), row.presenting) << row.what;
  }
}

}  // namespace
}  // namespace qm::platform
