#include "app/sync/restart_sync_node.h"

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"
#include "app/sync/sync_service.h"
#include "app/sync/testing/set_policy.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/testing/network_fixture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::testing::kRelay;
using testing::SetPolicy;

class RestartSyncNodeTest : public sync_lan::testing::NetworkFixture {
 protected:
  void SetUp() override {
    net.add_relay(kRelay);
    parts_->runtime = &rt;
    parts_->transport = &net.host("192.168.1.10");
    parts_->store = store_.shared_store();
    parts_->settings = [this] { return settings_; };
    parts_->policy = policy_;
    parts_->shell = &shell_;
    parts_->default_relay_url = kRelay;
    shell_.on_event("sync:changed", [this] { ++changed_; });
  }
  void TearDown() override {
    stop_sync(*lan_);
    for (int i = 0; i < 5; ++i) rt.advance(1s);
  }
  void start_sync() {
    finish(run_sync_lan(lan_, parts_));
    changed_ = 0;
  }
  std::expected<void, std::string> restart() { return finish(restart_sync_node(lan_, parts_, nullptr)); }
  std::shared_ptr<sync_lan::SyncNode> node() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running ? lan_->running->node.node() : nullptr;
  }
  std::shared_ptr<sync_lan::Endpoint> endpoint() {
    std::lock_guard lock(node()->endpoint_lock);
    return node()->endpoint;
  }
  std::optional<std::string> node_relay() {
    std::lock_guard lock(node()->relay_lock);
    return node()->relay;
  }

  qm::testing::OpenStore store_;
  AppSettings settings_;
  std::shared_ptr<SetPolicy> policy_ = std::make_shared<SetPolicy>();
  HeadlessShell shell_;
  int changed_ = 0;
  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> parts_ = std::make_shared<SyncServiceParts>();
};

TEST_F(RestartSyncNodeTest, WhileSyncIsPausedOnlyTheRelaySettingFollows) {
  settings_.sync_outside_wifi = true;
  ASSERT_TRUE(restart());
  EXPECT_EQ(lan_->relay_url, kRelay);
  EXPECT_FALSE(node());
  EXPECT_EQ(changed_, 0);
  policy_->values[PolicyValueName::kDisableRelay] = PolicyValue{PolicyValue::Flag{true}};
  ASSERT_TRUE(restart());
  EXPECT_EQ(lan_->relay_url, std::nullopt);
}

TEST_F(RestartSyncNodeTest, SwitchingRebindsKeepingTheEndpointIdAndTheSameValueChangesNothing) {
  settings_.sync_outside_wifi = false;
  start_sync();
  const std::string id = node_endpoint_id(*node());
  const std::shared_ptr<sync_lan::Endpoint> lan_only = endpoint();

  ASSERT_TRUE(restart());  // the value it already has
  EXPECT_EQ(endpoint(), lan_only);
  EXPECT_EQ(changed_, 1);

  settings_.sync_outside_wifi = true;
  ASSERT_TRUE(restart());
  EXPECT_NE(endpoint(), lan_only);
  EXPECT_TRUE(lan_only->is_closed());
  EXPECT_EQ(node_endpoint_id(*node()), id);
  EXPECT_EQ(node_relay(), kRelay);
  EXPECT_EQ(lan_->relay_url, kRelay);
  EXPECT_EQ(changed_, 2);

  settings_.sync_outside_wifi = false;
  ASSERT_TRUE(restart());
  EXPECT_EQ(node_relay(), std::nullopt);
  EXPECT_TRUE(sync_lan::is_lan_only(*node()));
  EXPECT_EQ(node_endpoint_id(*node()), id);
}

TEST_F(RestartSyncNodeTest, ARefusedRelayIsTheErrorAndLeavesTheNodeAsItWas) {
  settings_.sync_outside_wifi = false;
  start_sync();
  const std::shared_ptr<sync_lan::Endpoint> before = endpoint();
  parts_->default_relay_url = "http://relay.test";
  settings_.sync_outside_wifi = true;
  auto failed = restart();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("not an https relay"), std::string::npos) << failed.error();
  EXPECT_EQ(endpoint(), before);
  EXPECT_EQ(node_relay(), std::nullopt);
  EXPECT_EQ(changed_, 1);
}

// The second restart waits for the first and then applies the setting stored last.
TEST_F(RestartSyncNodeTest, TwoRestartsInARowDoNotOverlapAndTheLastSettingHolds) {
  settings_.sync_outside_wifi = false;
  start_sync();
  settings_.sync_outside_wifi = true;
  auto first = start(restart_sync_node(lan_, parts_, nullptr));
  settings_.sync_outside_wifi = false;
  auto second = start(restart_sync_node(lan_, parts_, nullptr));
  for (int i = 0; i < 60 && !(*first && *second); ++i) rt.advance(1s);
  ASSERT_TRUE(*first && *second);
  EXPECT_TRUE(**first);
  EXPECT_TRUE(**second);
  EXPECT_EQ(node_relay(), std::nullopt);
  EXPECT_EQ(lan_->relay_url, std::nullopt);
  EXPECT_FALSE(endpoint()->is_closed());
}

}  // namespace
}  // namespace qm::app
