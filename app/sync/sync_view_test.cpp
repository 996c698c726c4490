#include <gtest/gtest.h>

#include <map>

#include "app/shell/headless_shell.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/testing/set_policy.h"
#include "base/json/write.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using testing::SetPolicy;

PairedDevice paired(std::string id, std::optional<std::string> endpoint, std::uint8_t key = 1, bool mobile = false) {
  PairedDevice d;
  d.id = std::move(id);
  d.public_key.fill(key);
  d.shown = {d.id + " name", mobile ? "Android" : "Windows"};
  d.kind_flag = mobile;
  d.endpoint_id = std::move(endpoint);
  return d;
}

TEST(NearestHistoryChoice, SnapsToTheChoicesWithTiesToTheLarger) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1},  {2, 3},   {5, 7},      {10, 7},
                                                           {11, 14}, {22, 30}, {1000, 30}, {0xffffffffu, 30}};
  for (auto [days, want] : cases) EXPECT_EQ(nearest_history_choice(days), want) << days;
}

class SyncViewTest : public ::testing::Test {
 protected:
  SyncView view() { return build_sync_view(lan_, settings_, policy_); }
  void set_number(PolicyValueName name, std::uint32_t n) { policy_.values[name] = PolicyValue{PolicyValue::Number{n}}; }
  void set_flag(PolicyValueName name, bool on) { policy_.values[name] = PolicyValue{PolicyValue::Flag{on}}; }

  SyncLan lan_;
  AppSettings settings_;
  SetPolicy policy_;
};

TEST_F(SyncViewTest, HistoryDaysSnapAndAPolicyLocksThem) {
  for (auto [stored, shown] : {std::pair{5u, 7u}, {22u, 30u}, {0u, 1u}}) {
    settings_.sync_history_days = stored;
    EXPECT_EQ(view().history_days, shown) << stored;
    EXPECT_FALSE(view().history_days_locked);
  }
  set_number(PolicyValueName::kSyncHistoryDays, 0);
  EXPECT_FALSE(view().history_days_locked) << "a policy of 0 locks nothing";
  set_number(PolicyValueName::kSyncHistoryDays, 10);
  EXPECT_EQ(view().history_days, 7u);
  EXPECT_TRUE(view().history_days_locked);
}

TEST_F(SyncViewTest, PolicyFlagsLockWhetherOnOrOff) {
  settings_.sync_outside_wifi = true;
  settings_.sync_saved_only = true;
  set_flag(PolicyValueName::kDisableRelay, true);
  set_flag(PolicyValueName::kSyncSavedOnly, false);
  const SyncView v = view();
  EXPECT_FALSE(v.outside_wifi);
  EXPECT_TRUE(v.outside_wifi_locked);
  EXPECT_FALSE(v.saved_only);
  EXPECT_TRUE(v.saved_only_locked);
  EXPECT_FALSE(v.hidden_clips_locked);
}

TEST_F(SyncViewTest, DevicesAreOfflineWhileTheNodeIsDownAndAFailedStartShows) {
  lan_.paired_devices->devices = {paired("b", "ep-b"), paired("a", std::nullopt, 2, true)};
  lan_.start_failed = true;
  const SyncView v = view();
  ASSERT_EQ(v.devices.size(), 2u);
  EXPECT_EQ(v.devices[0].id, "b") << "in the list's order";
  EXPECT_EQ(v.devices[1].kind, "mobile");
  EXPECT_EQ(v.devices[0].kind, "desktop");
  for (const auto& d : v.devices) {
    EXPECT_EQ(d.status, "offline");
    EXPECT_FALSE(d.path);
  }
  EXPECT_TRUE(v.start_failed);
  stop_sync(lan_);
  EXPECT_FALSE(view().start_failed) << "pausing forgets the failed start";
}

TEST_F(SyncViewTest, ShowingCodeLeavesOutPairedDevicesAndOneEndpointShowsOnce) {
  lan_.paired_devices->devices = {paired("paired-id", "ep-p")};
  lan_.discovered_devices = {
      {"paired-id", {"ep-p", {}, "Paired", true}},
      {"z-id", {"ep-2", {}, "Second", true}},
      {"y-id", {"ep-1", {}, std::nullopt, true}},
      {"x-id", {"ep-1", {}, "Again", true}},
      {"w-id", {"ep-3", {}, "No code", false}},
      {"v-id", {"", {}, "No endpoint", true}},
  };
  const SyncView v = view();
  ASSERT_EQ(v.showing_code.size(), 2u);
  EXPECT_EQ(v.showing_code[0].id, "ep-1");
  EXPECT_EQ(v.showing_code[1].id, "ep-2");
  EXPECT_EQ(v.showing_code[1].name, "Second");
}

TEST_F(SyncViewTest, TheJsonHoldsItsSixteenKeysInThePagesOrder) {
  lan_.paired_devices->devices = {paired("a", "ep-a")};
  const json::Json out = sync_view_json(view());
  std::vector<std::string> keys;
  for (const auto& [key, value] : out.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"isPaused", "startFailed", "devices", "pairing", "receiveFolder",
                                            "photoFolder", "outsideWifi", "outsideWifiLocked", "historyDays",
                                            "historyDayChoices", "historyDaysLocked", "savedOnly", "savedOnlyLocked",
                                            "hiddenClips", "hiddenClipsLocked", "showingCode"}));
  EXPECT_EQ(json::write_compact(out["devices"]),
            R"([{"id":"a","name":"a name","os":"Windows","kind":"desktop","status":"offline","path":null}])");
  EXPECT_EQ(json::write_compact(out["historyDayChoices"]), "[1,3,7,14,30]");
  EXPECT_TRUE(out["pairing"].is_null());
  auto answered = answer_sync_view(view());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->rfind(R"({"isPaused":false,"startFailed":false,)", 0), 0u) << *answered;
  EXPECT_EQ(answer_sync_view(std::unexpected(std::string("no"))).error(), "no");
}

TEST_F(SyncViewTest, OnlyAChangeOfTheOfferLimitsSendsClipsChanged) {
  HeadlessShell shell;
  int sent = 0;
  shell.on_event("clips:changed", [&] { ++sent; });
  lan_.offer_limits = offer_limits_now(settings_, policy_);
  refresh_offer_limits(shell, lan_, settings_, policy_);
  EXPECT_EQ(sent, 0);
  settings_.sync_saved_only = !settings_.sync_saved_only;
  refresh_offer_limits(shell, lan_, settings_, policy_);
  EXPECT_EQ(sent, 1);
  refresh_offer_limits(shell, lan_, settings_, policy_);
  EXPECT_EQ(sent, 1);
}

TEST(PairedDirectoryTest, AnswersFromTheFirstMatchAndNoneForEmptyEndpoints) {
  auto list = std::make_shared<PairedDevices>();
  list->devices = {paired("a", std::nullopt, 1), paired("b", "ep-b", 2), paired("c", "ep-b", 3), paired("d", "", 4)};
  PairedDirectory directory(list);
  EXPECT_EQ(directory.device_id_of_endpoint(""), std::nullopt);
  EXPECT_EQ(directory.device_id_of_endpoint("ep-b"), "b");
  EXPECT_EQ(directory.address_of("a"), std::nullopt);
  EXPECT_EQ(directory.address_of("d"), std::nullopt);
  EXPECT_EQ(directory.address_of("c"), (sync_lan::DeviceAddress{"ep-b", std::nullopt}));
  noise::Key key{};
  key.fill(3);
  EXPECT_EQ(directory.device_id_of_key(key), "c");
  EXPECT_EQ(directory.public_key_of("zz"), std::nullopt);
}

TEST(SyncDeviceNameTest, FallsBackToPc) {
  EXPECT_EQ(sync_device_name(nullptr), "PC");
  EXPECT_EQ(sync_device_name("\xff\xfe"), "PC");
  EXPECT_EQ(sync_device_name("DESK-7"), "DESK-7");
}

TEST(ReloadPairedDevicesTest, AFailedReadKeepsTheOldList) {
  qm::testing::OpenStore store;
  PairedDevices list;
  list.devices = {paired("old", "ep")};
  store.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('x', zeroblob(32), x'00', 7, 1)");
  qm::testing::LogCapture logs;
  reload_paired_devices(list, store.store());
  ASSERT_EQ(list.devices.size(), 1u);
  EXPECT_EQ(list.devices[0].id, "old");
  EXPECT_TRUE(logs.contains("sync: the paired devices could not be read: "));
}

}  // namespace
}  // namespace qm::app
