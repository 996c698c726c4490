#include "app/sync/restart_sync_node.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"
#include "app/sync/pairing_offer.h"
#include "app/sync/sync_service.h"
#include "app/sync/testing/memory_mdns.h"
#include "app/sync/testing/set_policy.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/store/testing/open_store.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/testing/network_fixture.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::discovery::MdnsEvent;
using sync_lan::testing::kRelay;
using testing::SetPolicy;

constexpr const char* kDeskIp = "192.168.1.10";

// The desk's transport, where another program takes the node's port the moment a rebind has
// freed it, once the test asks for that.
class PortTakingTransport final : public sync_lan::P2pTransport {
 public:
  explicit PortTakingTransport(sync_lan::P2pTransport& inner) : inner_(inner) {}
  runtime::Task<std::expected<std::shared_ptr<sync_lan::Endpoint>, std::string>> bind(
      sync_lan::EndpointOptions options) override {
    if (take_the_next_port && options.port != 0) {
      take_the_next_port = false;
      sync_lan::EndpointOptions other;
      other.secret = sync_lan::testing::secret_of(90);
      other.alpns = {"other-program/1"};
      other.port = options.port;
      auto taken = co_await inner_.bind(std::move(other));
      if (taken) squatter = *taken;
    }
    auto bound = co_await inner_.bind(std::move(options));
    co_return bound;
  }

  bool take_the_next_port = false;
  std::shared_ptr<sync_lan::Endpoint> squatter;

 private:
  sync_lan::P2pTransport& inner_;
};

// A browse event and when the watcher saw it.
struct Seen {
  MdnsEvent event;
  std::chrono::steady_clock::time_point at;
};

class RestartSyncNodeTest : public sync_lan::testing::NetworkFixture {
 protected:
  void SetUp() override {
    net.add_relay(kRelay);
    parts_->runtime = &rt;
    parts_->transport = &transport_;
    parts_->mdns_link = testing::memory_mdns(mdns_, kDeskIp);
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
    if (transport_.squatter) finish(transport_.squatter->close());
  }
  void start_sync() {
    finish(run_sync_lan(lan_, parts_));
    changed_ = 0;
  }
  // The announcement moves on the blocking pool: the clock goes in small steps with real time
  // between them.
  template <typename Done>
  bool settle(Done done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      rt.advance(10ms);
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  std::expected<void, std::string> restart() {
    auto out = start(restart_sync_node(lan_, parts_, nullptr));
    if (!settle([&] { return out->has_value(); })) {
      ADD_FAILURE() << "the restart did not end";
      std::abort();
    }
    return **out;
  }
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

  // The desk's announcement as a computer beside it sees it.
  void watch() {
    auto browsing = watcher_.browse(sync_lan::kSyncServiceType);
    ASSERT_TRUE(browsing);
    watched_ = std::move(*browsing);
  }
  void take_events() {
    while (auto event = watched_->try_receive()) seen_.push_back({std::move(*event), std::chrono::steady_clock::now()});
  }
  // The desk's events of `kind` seen so far.
  std::vector<Seen> seen(MdnsEvent::Kind kind) {
    take_events();
    std::vector<Seen> of_kind;
    for (const auto& s : seen_)
      if (s.event.kind == kind) of_kind.push_back(s);
    return of_kind;
  }
  bool wait_for(MdnsEvent::Kind kind, std::size_t count) {
    return settle([&] { return seen(kind).size() >= count; });
  }
  // The desk's whole record resolved (its three properties with it).
  bool wait_announced() {
    return settle([&] {
      const auto resolved = seen(MdnsEvent::Kind::ServiceResolved);
      return !resolved.empty() && resolved.back().event.service.properties.size() == 3;
    });
  }
  std::shared_ptr<sync_lan::Announcement> announcement() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running ? lan_->running->announcement : nullptr;
  }

  PortTakingTransport transport_{net.host(kDeskIp)};
  std::shared_ptr<sync_lan::discovery::MemoryLan> mdns_ = std::make_shared<sync_lan::discovery::MemoryLan>();
  sync_lan::discovery::DnsSdResponder watcher_{mdns_->join({"192.168.1.50"})};
  std::unique_ptr<runtime::BoundedReceiver<MdnsEvent>> watched_;
  std::vector<Seen> seen_;
  qm::testing::LogCapture logs_;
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
  ASSERT_TRUE(settle([&] { return *first && *second; }));
  EXPECT_TRUE(**first);
  EXPECT_TRUE(**second);
  EXPECT_EQ(node_relay(), std::nullopt);
  EXPECT_EQ(lan_->relay_url, std::nullopt);
  EXPECT_FALSE(endpoint()->is_closed());
}

// A rebind on the port it had keeps the announcement as it is; when another program took the
// port meanwhile, the node binds another and the announcement moves to it: a goodbye, then the
// record again with the new port (after the 400 ms pause) and the same endpoint id.
TEST_F(RestartSyncNodeTest, TheAnnouncementFollowsTheNodeToAnotherPortOnly) {
  watch();
  settings_.sync_outside_wifi = false;
  start_sync();
  ASSERT_TRUE(wait_announced());
  const std::uint16_t port = sync_lan::node_local_port(*node());
  const std::string id = node_endpoint_id(*node());
  ASSERT_EQ(seen(MdnsEvent::Kind::ServiceResolved).back().event.service.port, port);
  const std::size_t resolved = seen(MdnsEvent::Kind::ServiceResolved).size();

  settings_.sync_outside_wifi = true;
  const std::shared_ptr<sync_lan::Endpoint> before = endpoint();
  ASSERT_TRUE(restart());
  ASSERT_NE(endpoint(), before) << "switching the relay on rebinds";
  ASSERT_EQ(sync_lan::node_local_port(*node()), port);
  EXPECT_TRUE(seen(MdnsEvent::Kind::ServiceRemoved).empty()) << "the same port and endpoint id: untouched";
  EXPECT_EQ(seen(MdnsEvent::Kind::ServiceResolved).size(), resolved);
  ASSERT_TRUE(announcement());
  EXPECT_EQ(announcement()->port, port);

  settings_.sync_outside_wifi = false;
  transport_.take_the_next_port = true;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(restart());
  ASSERT_TRUE(transport_.squatter) << "the other program holds the old port";
  const std::uint16_t moved_to = sync_lan::node_local_port(*node());
  ASSERT_NE(moved_to, port);
  EXPECT_EQ(node_endpoint_id(*node()), id);
  ASSERT_TRUE(wait_for(MdnsEvent::Kind::ServiceResolved, resolved + 1));
  ASSERT_EQ(seen(MdnsEvent::Kind::ServiceRemoved).size(), 1u);
  const auto goodbye = std::ranges::find(seen_, MdnsEvent::Kind::ServiceRemoved, [](const Seen& s) { return s.event.kind; });
  EXPECT_EQ(std::ranges::find(goodbye, seen_.end(), MdnsEvent::Kind::ServiceResolved,
                              [](const Seen& s) { return s.event.kind; }),
            seen_.end() - 1)
      << "the goodbye goes first, then the record again";
  const Seen again = seen_.back();
  EXPECT_GE(again.at - began, 400ms);
  EXPECT_EQ(again.event.service.port, moved_to);
  EXPECT_EQ(again.event.service.properties,
            (sync_lan::discovery::TxtProperties{{"v", "10"}, {"n", "PC"}, {"e", id}}));
  ASSERT_TRUE(announcement());
  EXPECT_EQ(announcement()->port, moved_to);
  EXPECT_EQ(changed_, 2);
}

// While the announcement moves, a pairing offer finds none to show its flag through; the
// restart announces the flag once the announcement is back.
TEST_F(RestartSyncNodeTest, AnOfferShownWhileTheAnnouncementMovesIsAnnouncedAfterIt) {
  watch();
  settings_.sync_outside_wifi = false;
  start_sync();
  ASSERT_TRUE(wait_announced());
  transport_.take_the_next_port = true;
  settings_.sync_outside_wifi = true;
  auto restarted = start(restart_sync_node(lan_, parts_, nullptr));
  ASSERT_TRUE(wait_for(MdnsEvent::Kind::ServiceRemoved, 1)) << "the move began";
  ASSERT_FALSE(*restarted);
  {
    std::lock_guard lock(lan_->pairing_offer_lock);
    lan_->pairing_offer = PairingOffer{"123456", "", "", 1, CodeState::Fresh};
  }
  set_pairing_announced(*lan_, true);
  ASSERT_TRUE(settle([&] { return restarted->has_value(); }));
  EXPECT_TRUE(**restarted);
  {
    std::lock_guard lock(lan_->running_lock);
    EXPECT_TRUE(lan_->running->pairing_announced);
  }
  ASSERT_TRUE(settle([&] {
    const auto resolved = seen(MdnsEvent::Kind::ServiceResolved);
    return !resolved.empty() && resolved.back().event.service.properties.size() == 4;
  })) << "the flag announced";
  EXPECT_EQ(seen(MdnsEvent::Kind::ServiceResolved).back().event.service.properties.back(),
            (std::pair<std::string, std::string>{"p", "1"}));
}

// A responder that refuses the new record: the restart still succeeds, the refusal is logged,
// and the announcement keeps its old port, so the next move tries again.
TEST_F(RestartSyncNodeTest, AnAnnouncementThatCannotMoveIsLoggedAndTheRestartSucceeds) {
  settings_.sync_outside_wifi = false;
  start_sync();
  const std::uint16_t port = sync_lan::node_local_port(*node());
  ASSERT_TRUE(announcement());
  ASSERT_TRUE(announcement()->responder->shutdown());
  transport_.take_the_next_port = true;
  settings_.sync_outside_wifi = true;
  ASSERT_TRUE(restart());
  EXPECT_NE(sync_lan::node_local_port(*node()), port);
  EXPECT_TRUE(logs_.has(spdlog::level::warn, "sync: this PC could not be announced again: the responder is shut down"));
  ASSERT_TRUE(announcement()) << "the announcement comes back";
  EXPECT_EQ(announcement()->port, port);
  EXPECT_EQ(changed_, 1);
}

}  // namespace
}  // namespace qm::app
