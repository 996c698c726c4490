#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/sync/install_sync.h"
#include "app/sync/sync_discovery.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/testing/memory_mdns.h"
#include "app/sync/testing/set_policy.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/discovery/multicast_link.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "sync_lan/testing/network_fixture.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::testing::kRelay;

using testing::memory_mdns;
using testing::SetPolicy;

bool is_hex(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class IdentityTest : public ::testing::Test {
 protected:
  void plant(std::size_t key_bytes, bool with_secret) {
    auto key = *f.cipher().encrypt(Bytes(key_bytes, 7));
    SqlValue secret = with_secret ? SqlValue::blob(*f.cipher().encrypt(Bytes(32, 9))) : SqlValue::null();
    f.exec("INSERT INTO sync_identity (id, device_id, private_key, endpoint_secret) VALUES (1, 'stored-id', ?, ?)",
           {SqlValue::blob(std::move(key)), std::move(secret)});
  }
  std::string row() {
    return f.text("SELECT device_id || ':' || hex(private_key) || ':' || ifnull(hex(endpoint_secret), 'null') "
                  "FROM sync_identity");
  }
  qm::testing::OpenStore f;
};

TEST_F(IdentityTest, ANewIdentityIsAVersionFourIdAndTwoKeysKeptForTheNextStart) {
  auto made = load_or_create_identity(f.store());
  ASSERT_TRUE(made) << made.error();
  const std::string& id = made->identity.device_id;
  ASSERT_EQ(id.size(), 32u);
  EXPECT_TRUE(is_hex(id)) << id;
  EXPECT_EQ(id[12], '4');
  EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
  EXPECT_EQ(f.integer("SELECT count(*) FROM sync_identity"), 1);
  auto again = load_or_create_identity(f.store());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->identity.device_id, id);
  EXPECT_EQ(again->identity.private_key, made->identity.private_key);
  EXPECT_EQ(again->identity.endpoint_secret, made->identity.endpoint_secret);
  EXPECT_EQ(again->public_key, *noise::x25519_public(made->identity.private_key));
}

TEST_F(IdentityTest, AMissingEndpointSecretIsMadeAndStoredSealed) {
  plant(32, false);
  auto loaded = load_or_create_identity(f.store());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->identity.device_id, "stored-id");
  SyncKey stored_key{};
  stored_key.fill(7);
  EXPECT_EQ(loaded->identity.private_key, stored_key);
  ASSERT_TRUE(loaded->identity.endpoint_secret);
  EXPECT_EQ(f.integer("SELECT length(endpoint_secret) > 32 FROM sync_identity"), 1) << "sealed, not clear";
  auto again = load_or_create_identity(f.store());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->identity.endpoint_secret, loaded->identity.endpoint_secret);
}

TEST_F(IdentityTest, AKeyOfTheWrongLengthFailsAndLeavesTheRow) {
  for (std::size_t bytes : {31u, 33u}) {
    f.exec("DELETE FROM sync_identity");
    plant(bytes, true);
    const std::string before = row();
    auto loaded = load_or_create_identity(f.store());
    ASSERT_FALSE(loaded) << bytes;
    EXPECT_EQ(loaded.error(), "database: a sync key has the wrong length");
    EXPECT_EQ(row(), before);
  }
}

class SyncStartTest : public sync_lan::testing::NetworkFixture {
 protected:
  void SetUp() override {
    net.add_relay(kRelay);
    parts_->runtime = &rt;
    parts_->transport = &net.host("192.168.1.10");
    parts_->mdns_link = memory_mdns(mdns_, "192.168.1.10");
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
  void run() { finish(run_sync_lan(lan_, parts_)); }
  std::shared_ptr<sync_lan::SyncNode> node() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running ? lan_->running->node.node() : nullptr;
  }
  // A pairing time past the year 9999.
  void plant_bad_device() {
    store_.exec(
        "INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('x', zeroblob(32), ?, 0, ?)",
        {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"n","os":"o"})")),
         SqlValue::integer(400'000'000'000'000)});
  }

  qm::testing::OpenStore store_;
  qm::testing::LogCapture logs_;
  AppSettings settings_;
  std::shared_ptr<SetPolicy> policy_ = std::make_shared<SetPolicy>();
  HeadlessShell shell_;
  int changed_ = 0;
  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> parts_ = std::make_shared<SyncServiceParts>();
  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns_ = std::make_shared<sync_lan::discovery::MemoryLan>();
};

TEST_F(SyncStartTest, AStartBindsOneNodeAndASecondStartOnlyTellsThePage) {
  settings_.sync_outside_wifi = false;
  run();
  auto first = node();
  ASSERT_TRUE(first);
  EXPECT_FALSE(lan_->start_failed);
  EXPECT_EQ(changed_, 1);
  EXPECT_FALSE(node_endpoint_id(*first).empty());
  EXPECT_EQ(first->os, "Windows");
  EXPECT_TRUE(sync_lan::is_lan_only(*first));
  EXPECT_FALSE(lan_->relay_url);
  EXPECT_TRUE(logs_.contains("sync is running"));
  run();
  EXPECT_EQ(node(), first) << "no second node";
  EXPECT_EQ(changed_, 2);
}

TEST_F(SyncStartTest, ARunningSyncIsAnnouncedSeesOthersAndSaysGoodbyeWhenItStops) {
  using sync_lan::discovery::MdnsEvent;
  sync_lan::discovery::DnsSdResponder watcher(mdns_->join({"192.168.1.50"}));
  auto watched = watcher.browse(sync_lan::kSyncServiceType);
  ASSERT_TRUE(watched);
  run();
  auto started = node();
  ASSERT_TRUE(started);
  // The responders work on threads of their own: wait in real time, moving the runtime along.
  const auto next = [&](MdnsEvent::Kind kind) -> std::optional<MdnsEvent> {
    for (int i = 0; i < 2000; ++i) {
      while (auto event = (*watched)->try_receive())
        if (event->kind == kind) return event;
      rt.advance(1ms);
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  };
  auto announced = next(MdnsEvent::Kind::ServiceResolved);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->full_name, started->device_id + "._quillmere-sync._udp.local.");
  EXPECT_EQ(announced->service.port, sync_lan::node_local_port(*started));
  EXPECT_EQ(announced->service.addresses, std::vector<std::string>{"192.168.1.10"});
  EXPECT_EQ(announced->service.properties,
            (sync_lan::discovery::TxtProperties{{"v", "10"}, {"n", "PC"}, {"e", node_endpoint_id(*started)}}));

  {
    std::lock_guard lock(lan_->running_lock);
    ASSERT_TRUE(lan_->running->announce_pairing(true));
  }
  auto offering = next(MdnsEvent::Kind::ServiceResolved);
  ASSERT_TRUE(offering) << "the offer announced";
  EXPECT_EQ(offering->service.properties.size(), 4u);
  EXPECT_EQ(offering->service.properties.back(), (std::pair<std::string, std::string>{"p", "1"}));

  auto record = sync_lan::service_info("peer-id", "Peer", "ep-peer", 4000, true);
  ASSERT_TRUE(record && watcher.register_service(*record));
  const auto seen = [&] {
    std::lock_guard lock(lan_->discovered_lock);
    auto found = lan_->discovered_devices.find("peer-id");
    return found != lan_->discovered_devices.end() && found->second.shows_code &&
           found->second.addresses == std::vector<sync_lan::SocketAddress>{{"192.168.1.50", 4000}};
  };
  for (int i = 0; i < 2000 && !seen(); ++i) {
    rt.advance(1ms);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(seen()) << "the start's browse keeps the devices it sees";

  stop_sync(*lan_);
  EXPECT_TRUE(next(MdnsEvent::Kind::ServiceRemoved)) << "the goodbye";
}

TEST(MdnsInterfacesFor, ANodeOnLoopbackIsAnnouncedThereAloneAnyOtherOnTheLocalNetwork) {
  EXPECT_EQ(mdns_interfaces_for({{"127.0.0.1", 4000}, {"::1", 4000}}), std::vector<std::string>{"lo"});
  EXPECT_EQ(mdns_interfaces_for({{"127.0.0.1", 4000}, {"0.0.0.0", 4000}}), sync_lan::discovery::local_network_interfaces());
  EXPECT_EQ(mdns_interfaces_for({}), sync_lan::discovery::local_network_interfaces());
}

TEST_F(SyncStartTest, AnMdnsFailureFailsTheStartAndReleasesTheNode) {
  parts_->mdns_link = [] -> std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string> {
    return std::unexpected(std::string("no socket"));
  };
  run();
  EXPECT_FALSE(node());
  EXPECT_TRUE(lan_->start_failed);
  EXPECT_TRUE(logs_.has(spdlog::level::warn, "sync could not start: mDNS: no socket"));
}

TEST_F(SyncStartTest, TheRelayFollowsTheSettingUnlessThePolicyDisablesIt) {
  settings_.sync_outside_wifi = true;
  policy_->values[PolicyValueName::kDisableRelay] = PolicyValue{PolicyValue::Flag{true}};
  lan_->relay_url = kRelay;
  run();
  ASSERT_TRUE(node());
  EXPECT_FALSE(lan_->relay_url);
  stop_sync(*lan_);
  policy_->values.clear();
  run();
  ASSERT_TRUE(node());
  EXPECT_EQ(lan_->relay_url, std::optional<std::string>(kRelay));
  EXPECT_FALSE(sync_lan::is_lan_only(*node()));
}

TEST_F(SyncStartTest, AnUnreadableDeviceFailsTheStartBeforeTheIdentityAndKeepsTheList) {
  lan_->paired_devices->devices.resize(1);
  lan_->paired_devices->devices[0].id = "old";
  plant_bad_device();
  run();
  EXPECT_FALSE(node());
  EXPECT_TRUE(lan_->start_failed);
  EXPECT_EQ(changed_, 1);
  EXPECT_TRUE(logs_.contains("sync could not start: the paired devices could not be read: database: a sync time is out of range"));
  EXPECT_EQ(store_.integer("SELECT count(*) FROM sync_identity"), 0);
  EXPECT_EQ(store_.integer("SELECT count(*) FROM sync_devices"), 1) << "no row deleted";
  ASSERT_EQ(lan_->paired_devices->devices.size(), 1u);
  EXPECT_EQ(lan_->paired_devices->devices[0].id, "old");
  EXPECT_TRUE(build_sync_view(*lan_, settings_, *policy_).start_failed);
  stop_sync(*lan_);
  EXPECT_FALSE(lan_->start_failed);
}

TEST_F(SyncStartTest, AWrongKeyFailsTheStart) {
  store_.exec("INSERT INTO sync_identity (id, device_id, private_key) VALUES (1, 'id', ?)",
              {SqlValue::blob(*store_.cipher().encrypt(Bytes(31, 1)))});
  run();
  EXPECT_FALSE(node());
  EXPECT_TRUE(lan_->start_failed);
  EXPECT_TRUE(logs_.contains("sync could not start: database: a sync key has the wrong length"));
}

TEST_F(SyncStartTest, TheNodeFindsPairedDevicesInTheServicesList) {
  run();
  auto running = node();
  ASSERT_TRUE(running);
  {
    std::unique_lock lock(lan_->paired_devices->lock);
    lan_->paired_devices->devices.resize(1);
    lan_->paired_devices->devices[0].id = "phone";
    lan_->paired_devices->devices[0].endpoint_id = "ep-phone";
  }
  EXPECT_EQ(running->directory->device_id_of_endpoint("ep-phone"), "phone");
}

TEST_F(SyncStartTest, UnpairingDeletesTheRowAndReadsTheListAgain) {
  store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('p', zeroblob(32), ?, 1, 5)",
              {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Phone","os":"Android"})"))});
  run();
  ASSERT_TRUE(node());
  ASSERT_EQ(lan_->paired_devices->devices.size(), 1u);
  EXPECT_TRUE(unpair_device(*lan_, store_.store(), "p"));
  EXPECT_TRUE(lan_->paired_devices->devices.empty());
  EXPECT_EQ(store_.integer("SELECT count(*) FROM sync_devices"), 0);
  EXPECT_TRUE(unpair_device(*lan_, store_.store(), "p")) << "an id of no row is no error";
}

TEST_F(SyncStartTest, TheDiscoveredDevicesFollowTheBrowseEventsWhichAreHandedOn) {
  using sync_lan::BrowseEvent;
  const auto found = [](std::string name, std::string endpoint, std::vector<sync_lan::SocketAddress> direct, bool code) {
    return BrowseEvent{BrowseEvent::Kind::Found, std::move(name), std::move(endpoint), std::move(direct), "A", code};
  };
  const auto lost = [](std::string name) { return BrowseEvent{BrowseEvent::Kind::Lost, std::move(name), {}, {}, {}, false}; };
  auto browse = runtime::make_bounded_channel<BrowseEvent>(64);
  auto forward = runtime::make_bounded_channel<BrowseEvent>(64);
  runtime::spawn(rt, track_discovered_devices(std::move(browse.receiver), lan_, std::move(forward.sender)));
  auto send = [&](BrowseEvent event) {
    ASSERT_TRUE(browse.sender.try_send(std::move(event)));
    rt.run_until_idle();
  };
  send(found("a", "ep-a", {{"192.168.1.5", 4000}}, true));
  send(lost("unknown"));
  {
    std::lock_guard lock(lan_->discovered_lock);
    ASSERT_EQ(lan_->discovered_devices.size(), 1u) << "an unknown name's loss changes nothing";
  }
  send(found("a", "ep-a2", {}, false));
  {
    std::lock_guard lock(lan_->discovered_lock);
    EXPECT_EQ(lan_->discovered_devices.at("a").endpoint_id, "ep-a2") << "replaced";
  }
  send(lost("a"));
  {
    std::lock_guard lock(lan_->discovered_lock);
    EXPECT_TRUE(lan_->discovered_devices.empty());
  }
  int forwarded = 0;
  while (forward.receiver.try_receive()) ++forwarded;
  EXPECT_EQ(forwarded, 4) << "every event handed on, the unknown loss too";
  { auto closing = std::move(browse.sender); }
  rt.run_until_idle();
}

TEST_F(SyncStartTest, TheInstallStepRegistersTheRecordWithTheDevicesRelayAndLimits) {
  store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('p', zeroblob(32), ?, 1, 5)",
              {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Phone","os":"Android"})"))});
  AppState state;
  state.store = store_.shared_store();
  StateStore records;
  settings_.sync_outside_wifi = true;
  settings_.sync_history_days = 10;
  auto installed = install_sync(state, records, settings_, *policy_, kRelay);
  ASSERT_EQ(records.find<SyncLan>(), installed);
  ASSERT_EQ(installed->paired_devices->devices.size(), 1u);
  EXPECT_EQ(installed->relay_url, std::optional<std::string>(kRelay));
  EXPECT_EQ(installed->offer_limits.history_days, 7u);
  EXPECT_FALSE(installed->running);
  EXPECT_FALSE(installed->start_failed);
}

class SyncViewLive : public sync_lan::testing::NodeFixture {
 protected:
  void TearDown() override {
    stop_sync(lan_);
    NodeFixture::TearDown();
  }
  SyncLan lan_;
  AppSettings settings_;
  SetPolicy policy_;
};

TEST_F(SyncViewLive, ARelayOnlySessionShowsConnectedThroughTheRelayAndAStoppedNodeShowsNone) {
  auto device = phone();
  pair(desk, device);
  PairedDevice& shown = lan_.paired_devices->devices.emplace_back();
  shown.id = device.info.id;
  lan_.running.emplace(desk.node->device_id, nullptr, desk.owner);
  auto dialed = dial(device, desk, std::nullopt, true);
  ASSERT_TRUE(dialed) << dialed.error().text();
  auto view = build_sync_view(lan_, settings_, policy_);
  ASSERT_EQ(view.devices.size(), 1u);
  EXPECT_EQ(view.devices[0].status, "connected");
  EXPECT_EQ(view.devices[0].path, std::optional<std::string>("direct"));
  net.set_conditions(device.peer.ip, kDeskIp, {.direct = false});
  rt.advance(100ms);
  view = build_sync_view(lan_, settings_, policy_);
  EXPECT_EQ(view.devices[0].status, "connected");
  EXPECT_EQ(view.devices[0].path, std::optional<std::string>("relay"));
  stop_sync(lan_);
  view = build_sync_view(lan_, settings_, policy_);
  EXPECT_EQ(view.devices[0].status, "offline");
  EXPECT_FALSE(view.devices[0].path);
}

}  // namespace
}  // namespace qm::app
