#include "app/sync/discovery_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/sync/testing/sync_run_fixture.h"
#include "core/store/sync/sync_rows.h"
#include "runtime/bounded_channel.h"
#include "runtime/task_handle.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using sync_lan::BrowseEvent;
using sync_lan::SocketAddress;
using sync_lan::testing::kRelay;

TEST(PairedComputersWithEndpoint, AreTheComputersWithAnEndpointIdInListOrder) {
  PairedDevices list;
  const auto device = [](std::string id, bool phone, std::optional<std::string> endpoint) {
    PairedDevice d;
    d.id = std::move(id);
    d.kind_flag = phone;
    d.endpoint_id = std::move(endpoint);
    return d;
  };
  list.devices = {device("b", false, "ep-b"), device("phone", true, "ep-p"), device("empty", false, ""),
                  device("none", false, std::nullopt), device("a", false, "ep-a")};
  EXPECT_EQ(paired_computers_with_endpoint(list), (std::vector<std::string>{"b", "a"}));
}

TEST(Ipv4First, KeepsTheOrderWithinEachFamily) {
  const std::vector<SocketAddress> announced{{"fe80::1", 1}, {"192.168.1.5", 2}, {"fd00::2", 3}, {"10.0.0.4", 4}};
  EXPECT_EQ(ipv4_first(announced),
            (std::vector<SocketAddress>{{"192.168.1.5", 2}, {"10.0.0.4", 4}, {"fe80::1", 1}, {"fd00::2", 3}}));
}

class DiscoveryLoopTest : public testing::SyncRunFixture {
 public:
  void SetUp() override {
    SyncRunFixture::SetUp();
    other = make_node("other-id", kOtherIp, 3, 0x42, kRelay);
    other.paired->add({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node), kRelay});
  }
  void TearDown() override {
    loop_.abort();
    browse_.reset();
    rt.advance(10ms);
    SyncRunFixture::TearDown();
  }

  // The other computer paired here, as a computer or a phone: in the node's directory and in the
  // service's list read from the store.
  void pair_other(bool phone = false) {
    desk.paired->add({"other-id", other.node->public_key, node_endpoint_id(*other.node), kRelay});
    PairedDevice row;
    row.id = "other-id";
    row.public_key = other.node->public_key;
    row.shown = {"Other", "Windows"};
    row.kind_flag = phone;
    row.paired_at = SyncTime{5ms};
    row.endpoint_id = node_endpoint_id(*other.node);
    row.relay_url = kRelay;
    ASSERT_TRUE(keep_sync_device(store_.store(), row, std::nullopt).value_or(false));
    reload_paired_devices(*lan_->paired_devices, store_.store());
  }
  void other_forgets_the_desk() { other.paired->remove("desk-id"); }
  void go_lan_only() {
    std::lock_guard lock(desk.node->relay_lock);
    desk.node->relay.reset();
  }
  void start_loop() {
    auto channel = runtime::make_bounded_channel<BrowseEvent>(64);
    browse_ = std::make_unique<runtime::BoundedSender<BrowseEvent>>(std::move(channel.sender));
    loop_ = runtime::spawn_abortable(rt, run_discovery_loop(run_, std::move(channel.receiver)));
    rt.run_until_idle();
  }
  void found(std::vector<SocketAddress> direct) {
    ASSERT_TRUE(browse_->try_send({BrowseEvent::Kind::Found, "other-id", "what the announcement says", std::move(direct),
                                   "Other", false}));
  }
  std::vector<SocketAddress> other_addresses() const { return other.node->endpoint->sockets(); }
  // Moves the clock to `at` since the test began, in small steps.
  void run_to(std::chrono::milliseconds at) {
    while (rt.now() < at) rt.advance(std::min<std::chrono::milliseconds>(50ms, at - rt.now()));
  }
  int dials_of_other() const {
    const std::string dial = "dial " + node_endpoint_id(*other.node).substr(0, 8) + " from " + kDeskIp;
    const auto trace = net.trace();
    return static_cast<int>(
        std::count_if(trace.begin(), trace.end(), [&](const std::string& e) { return e.find(dial) != std::string::npos; }));
  }
  bool connected() { return !connected_device_ids(*desk.node).empty(); }
  bool paired_here() const {
    std::shared_lock lock(lan_->paired_devices->lock);
    return !lan_->paired_devices->devices.empty();
  }
  bool removal_logged() const {
    return logs_.has(spdlog::level::info, "sync: a computer unpaired this one, so it is removed here");
  }

  static constexpr const char* kOtherIp = "192.168.1.11";
  std::unique_ptr<runtime::BoundedSender<BrowseEvent>> browse_;
  runtime::TaskHandle loop_;
};

TEST_F(DiscoveryLoopTest, AComputerThatKeepsRefusingForThirtySecondsIsRemovedHere) {
  pair_other();
  other_forgets_the_desk();
  go_lan_only();
  start_loop();
  const int changed_before = sync_changed_;
  for (auto at : {0ms, 1000ms, 2000ms}) {
    run_to(at);
    found(other_addresses());
    run_to(at + 500ms);
  }
  EXPECT_EQ(dials_of_other(), 3);
  EXPECT_TRUE(paired_here()) << "three refusals within 2 s";
  run_to(29s);
  EXPECT_EQ(dials_of_other(), 4) << "the tick at 15 s";
  EXPECT_TRUE(paired_here()) << "four refusals within 15 s";
  run_to(31s);
  EXPECT_FALSE(paired_here()) << "a refusal 30 s after the first";
  EXPECT_TRUE(removal_logged());
  EXPECT_GT(sync_changed_, changed_before);
  EXPECT_EQ(store_.integer("SELECT count(*) FROM sync_devices"), 0);
  run_to(61s);
  EXPECT_EQ(dials_of_other(), 5) << "an unpaired device is dialed no more";
}

TEST_F(DiscoveryLoopTest, ASessionBetweenRefusalsStartsTheCountAgain) {
  pair_other();
  other_forgets_the_desk();
  go_lan_only();
  start_loop();
  for (auto at : {0ms, 1000ms}) {
    run_to(at);
    found(other_addresses());
    run_to(at + 500ms);
  }
  other.paired->add({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node), kRelay});
  found(other_addresses());
  run_to(2s);
  ASSERT_TRUE(connected());
  drop_device_connection(*desk.node, "other-id");
  other_forgets_the_desk();
  run_to(3s);
  found(other_addresses());  // the count starts here
  run_to(31s);
  EXPECT_EQ(dials_of_other(), 6);
  EXPECT_TRUE(paired_here()) << "three refusals since the session, spanning 27 s";
  run_to(46s);
  EXPECT_FALSE(paired_here());
}

TEST_F(DiscoveryLoopTest, AnswersOfTheDesksOwnChecksAreNoRefusal) {
  // The other computer's key is stored first for another device: every session the desk opens
  // fails its own check with "not paired", with no word from the other computer.
  desk.paired->add({"ghost-id", other.node->public_key, "", std::nullopt});
  pair_other();
  go_lan_only();
  start_loop();
  for (auto at : {0ms, 1000ms, 2000ms}) {
    run_to(at);
    found(other_addresses());
    run_to(at + 500ms);
  }
  run_to(46s);
  EXPECT_GE(dials_of_other(), 5);
  EXPECT_TRUE(paired_here());
  EXPECT_FALSE(removal_logged());
}

TEST_F(DiscoveryLoopTest, ARefusingPhoneIsNeverRemoved) {
  pair_other(true);
  other_forgets_the_desk();
  go_lan_only();
  start_loop();
  for (auto at : {0ms, 1000ms, 2000ms}) {
    run_to(at);
    found(other_addresses());
    run_to(at + 500ms);
  }
  run_to(76s);
  EXPECT_EQ(dials_of_other(), 3 + 5) << "found, it is dialed at every tick";
  EXPECT_TRUE(paired_here());
  EXPECT_FALSE(removal_logged());
}

struct NotFoundCase {
  const char* name;
  bool phone;
  bool relay;
  bool dialed;
};

class NotFoundDials : public DiscoveryLoopTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotFoundDials, OnlyAPairedComputerIsDialedOverTheRelayWithoutBeingFound) {
  const auto& c = GetParam();
  pair_other(c.phone);
  if (!c.relay) go_lan_only();
  start_loop();
  run_to(31s);
  EXPECT_EQ(connected(), c.dialed);
  EXPECT_EQ(dials_of_other() > 0, c.dialed);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotFoundDials,
                         ::testing::Values(NotFoundCase{"ComputerWithRelay", false, true, true},
                                           NotFoundCase{"ComputerWithoutRelay", false, false, false},
                                           NotFoundCase{"PhoneWithRelay", true, true, false},
                                           NotFoundCase{"PhoneWithoutRelay", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryLoopTest, AFoundPhoneIsDialedAtOnce) {
  pair_other(true);
  go_lan_only();
  start_loop();
  found(other_addresses());
  run_to(500ms);
  EXPECT_TRUE(connected());
}

TEST_F(DiscoveryLoopTest, ADeviceAnnouncedTwiceIsDialedOnceAndThenAtItsSecondAddresses) {
  pair_other();
  go_lan_only();
  start_loop();
  found({{"192.168.1.99", 4000}});  // no path: the dial waits its 15 s
  run_to(1s);
  found(other_addresses());
  run_to(2s);
  EXPECT_EQ(dials_of_other(), 1) << "one dial while one runs";
  EXPECT_FALSE(connected());
  run_to(31s);
  EXPECT_TRUE(connected()) << "the next tick dials the second list";
}

TEST_F(DiscoveryLoopTest, ASpoofedAnnouncementOfAPairedDeviceReachesNoOneAndIsNoRefusal) {
  pair_other();
  go_lan_only();
  auto stranger = bind("192.168.1.66", 9);
  start_loop();
  for (auto at : {0ms, 16000ms, 32000ms}) {
    run_to(at);
    found(stranger.endpoint->sockets());  // the paired device's name at another computer's address
  }
  run_to(50s);
  EXPECT_FALSE(connected());
  const auto trace = net.trace();
  EXPECT_TRUE(std::none_of(trace.begin(), trace.end(),
                           [](const std::string& e) { return e.find("connected") != std::string::npos; }));
  EXPECT_TRUE(paired_here());
  EXPECT_FALSE(removal_logged());
}

TEST_F(DiscoveryLoopTest, ALostDeviceIsNotDialedAgain) {
  pair_other();
  go_lan_only();
  other_forgets_the_desk();
  start_loop();
  found(other_addresses());
  run_to(500ms);
  ASSERT_TRUE(browse_->try_send({BrowseEvent::Kind::Lost, "other-id", {}, {}, {}, false}));
  run_to(31s);
  EXPECT_EQ(dials_of_other(), 1);
}

TEST_F(DiscoveryLoopTest, ClosingTheEventsEndsTheLoopAndItsDials) {
  pair_other();
  go_lan_only();
  start_loop();
  found({{"192.168.1.99", 4000}});
  run_to(1s);
  browse_.reset();
  run_to(2s);
  EXPECT_TRUE(loop_.finished());
  run_to(31s);
  EXPECT_EQ(dials_of_other(), 1);
}

}  // namespace
}  // namespace qm::app
