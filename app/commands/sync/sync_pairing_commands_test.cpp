#include "app/commands/sync/sync_commands.h"

#include "app/commands/testing/store_command_fixture.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "runtime/bounded_channel.h"
#include "sync_lan/node/sync_node.h"

namespace qm::app {
namespace {

class SyncPairingCommands : public StoreCommandTest {
 protected:
  SyncPairingCommands() { shell_.state().manage(lan_); }
  ~SyncPairingCommands() override { stop_sync(*lan_); }

  int changed() const {
    int count = 0;
    for (const auto& d : shell_.delivered()) count += d.event == "sync:changed";
    return count;
  }

  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
};

TEST_F(SyncPairingCommands, BeginningWithoutSyncRunningIsRefusedAndTellsThePageNothing) {
  Answer answer = run("sync_begin_pairing", ordered_json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "sync is not running");
  EXPECT_EQ(changed(), 0);
  ordered_json cancelled = value("sync_cancel_pairing", ordered_json::object());
  EXPECT_TRUE(cancelled["pairing"].is_null());
  EXPECT_EQ(changed(), 1);
}

TEST_F(SyncPairingCommands, TheOfferBegunIsTheViewsPairingUntilItIsCancelled) {
  auto node = std::make_shared<sync_lan::SyncNode>();
  node->device_id = "desk-id";
  node->runtime = &runtime_;
  lan_->running.emplace("desk-id", nullptr, sync_lan::SyncNodeOwner(node));
  ordered_json begun = value("sync_begin_pairing", ordered_json::object());
  ASSERT_TRUE(begun["pairing"].is_object()) << begun.dump();
  const ordered_json& pairing = begun["pairing"];
  EXPECT_EQ(pairing["code"].get<std::string>().size(), 6u);
  EXPECT_EQ(pairing["url"].get<std::string>().rfind("quillmere://pair?d=desk-id&", 0), 0u);
  EXPECT_EQ(pairing["startedAt"], "2024-04-30T22:00:00.000Z");
  EXPECT_EQ(pairing["codeState"], "fresh");
  EXPECT_EQ(changed(), 1);
  {
    std::lock_guard lock(node->pairing_lock);
    ASSERT_TRUE(node->pairing_slot.open);
    EXPECT_EQ(node->pairing_slot.open->shown_code, pairing["code"].get<std::string>());
  }
  ordered_json cancelled = value("sync_cancel_pairing", ordered_json::object());
  EXPECT_TRUE(cancelled["pairing"].is_null());
  EXPECT_EQ(changed(), 2);
  std::lock_guard lock(node->pairing_lock);
  EXPECT_FALSE(node->pairing_slot.open);
}

}  // namespace
}  // namespace qm::app
