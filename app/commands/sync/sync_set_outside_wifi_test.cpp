#include "app/commands/sync/sync_commands.h"

#include "app/commands/testing/store_command_fixture.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/testing/set_policy.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "runtime/bounded_channel.h"
#include "sync_lan/node/sync_node.h"

namespace qm::app {
namespace {

constexpr std::string_view kTestRelay = "https://relay.test";

class SyncOutsideWifiCommand : public StoreCommandTest {
 protected:
  SyncOutsideWifiCommand() {
    lan_->default_relay_url = kTestRelay;
    shell_.state().manage(lan_);
    state_->settings = settings_;
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->policy = policy_;
  }
  ~SyncOutsideWifiCommand() override { stop_sync(*lan_); }

  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& d : shell_.delivered()) names.push_back(d.event);
    return names;
  }
  bool stored_outside_wifi() {
    JsonSettingsStore reread(settings_->path(), AppSettings{});
    EXPECT_TRUE(reread.load_settings());
    return reread.current_settings().sync_outside_wifi;
  }

  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<JsonSettingsStore> settings_ =
      std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
  std::shared_ptr<testing::SetPolicy> policy_ = std::make_shared<testing::SetPolicy>();
};

TEST_F(SyncOutsideWifiCommand, OnWhilePausedStoresTheSettingAndTheDefaultRelay) {
  AppSettings off;
  off.sync_outside_wifi = false;
  ASSERT_TRUE(settings_->store_settings(off));
  ordered_json view = value("sync_set_outside_wifi", {{"on", true}});
  EXPECT_EQ(view["outsideWifi"], true);
  EXPECT_TRUE(stored_outside_wifi());
  EXPECT_EQ(lan_->relay_url, std::string(kTestRelay));
  EXPECT_EQ(events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));
  // The value it already has: the same course, nothing else changes.
  view = value("sync_set_outside_wifi", {{"on", true}});
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(SyncOutsideWifiCommand, ThePolicyRefusesBeforeAnythingChanges) {
  const struct {
    PolicyValueName name;
    std::string_view error;
  } rows[] = {{PolicyValueName::kDisableRelay, "outsideWifiManaged"}, {PolicyValueName::kDisableSync, "syncUnavailable"}};
  for (const auto& row : rows) {
    policy_->values = {{row.name, PolicyValue{PolicyValue::Flag{true}}}};
    for (const bool on : {true, false}) {
      Answer answer = run("sync_set_outside_wifi", {{"on", on}});
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.text, row.error);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(settings_->path()));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(lan_->relay_url, std::nullopt);
}

// A relay the node refuses fails the restart: the old value is stored again and the node
// restarted with it.
TEST_F(SyncOutsideWifiCommand, AFailedRestartPutsTheOldValueBackAndAnswersNetworkChangeFailed) {
  lan_->default_relay_url = "http://relay.test";
  auto node = std::make_shared<sync_lan::SyncNode>();
  node->runtime = &runtime_;
  lan_->running.emplace("desk-id", nullptr, sync_lan::SyncNodeOwner(node));
  ASSERT_TRUE(settings_->store_settings(AppSettings{}));  // on
  Answer answer = run("sync_set_outside_wifi", {{"on", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "networkChangeFailed");
  EXPECT_TRUE(stored_outside_wifi());
  EXPECT_EQ(events(), (std::vector<std::string>{"settings:changed", "sync:changed", "settings:changed",
                                                "sync:changed", "sync:changed"}));
}

}  // namespace
}  // namespace qm::app
