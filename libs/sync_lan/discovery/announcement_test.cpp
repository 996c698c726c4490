#include "sync_lan/discovery/announcement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/node/testing/node_fixture.h"

namespace qm::sync_lan {
namespace {

using namespace std::chrono_literals;
using discovery::MdnsEvent;
using discovery::TxtProperties;

TEST(ServiceInfo, TheNameIsCutAtACharacterAndPComesFourthOnlyWhileOffering) {
  struct Case {
    std::string name;
    std::string announced;
  };
  const std::string e_acute = "\xC3\xA9";
  for (const auto& c : std::vector<Case>{{std::string(70, 'a'), std::string(63, 'a')},
                                         {std::string(62, 'a') + e_acute, std::string(62, 'a')},
                                         {std::string(61, 'a') + e_acute, std::string(61, 'a') + e_acute},
                                         {"", ""}}) {
    auto record = service_info("0123456789abcdef0123456789abcdef", c.name, "ep", 4242, false);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->properties, (TxtProperties{{"v", "10"}, {"n", c.announced}, {"e", "ep"}}));
  }
  auto offering = service_info("0123456789abcdef0123456789abcdef", "PC", "ep", 4242, true);
  ASSERT_TRUE(offering);
  EXPECT_EQ(offering->properties, (TxtProperties{{"v", "10"}, {"n", "PC"}, {"e", "ep"}, {"p", "1"}}));
  EXPECT_EQ(offering->host_name, "0123456789abcdef0123456789abcdef.local.");
  EXPECT_EQ(offering->full_name(), "0123456789abcdef0123456789abcdef._quillmere-sync._udp.local.");
  EXPECT_TRUE(offering->auto_addresses);
  EXPECT_TRUE(offering->addresses.empty());
  EXPECT_EQ(offering->port, 4242);
  EXPECT_FALSE(service_info("", "PC", "ep", 1, false));
}

TEST(SyncInstanceName, OnlyOneLabelBeforeTheServiceTypeIsAnInstance) {
  EXPECT_EQ(sync_instance_name("abc._quillmere-sync._udp.local."), "abc");
  EXPECT_EQ(sync_instance_name("a\\.b._quillmere-sync._udp.local."), "a.b");
  for (const char* full : {"_quillmere-sync._udp.local.", "._quillmere-sync._udp.local.", "x_quillmere-sync._udp.local.",
                           "a.b._quillmere-sync._udp.local.", "abc._other._udp.local."})
    EXPECT_EQ(sync_instance_name(full), std::nullopt) << full;
}

// A responder that records what it is asked, refuses registrations on request and may never
// answer an unregister.
class RecordingResponder final : public discovery::MdnsResponder {
 public:
  std::expected<void, std::string> register_service(discovery::ServiceRecord record) override {
    calls.push_back("register " + record.properties[2].second);
    if (refuse_register) return std::unexpected("refused");
    return {};
  }
  std::expected<std::future<void>, std::string> unregister(std::string full_name) override {
    calls.push_back("unregister " + full_name);
    silent.emplace_back();
    auto f = silent.back().get_future();
    if (answer_unregister) silent.back().set_value();
    return f;
  }
  std::expected<std::unique_ptr<runtime::BoundedReceiver<MdnsEvent>>, std::string> browse(std::string) override {
    return std::unexpected("no browse here");
  }
  std::expected<void, std::string> shutdown() override {
    calls.push_back("shutdown");
    return {};
  }
  std::vector<std::string> calls;
  std::vector<std::promise<void>> silent;
  bool refuse_register = false;
  bool answer_unregister = true;
};

Announcement announcement_on(std::shared_ptr<RecordingResponder> r) {
  return {"id._quillmere-sync._udp.local.", "id", "PC", "old-ep", r, 1000, false};
}

TEST(UpdateAnnouncement, MovesTheRecordKeepsOldValuesOnRefusalAndSendsNothingWhenUnchanged) {
  auto r = std::make_shared<RecordingResponder>();
  auto same = update_announcement(announcement_on(r), "old-ep", 1000);
  EXPECT_TRUE(same.result);
  EXPECT_TRUE(r->calls.empty());

  auto moved = update_announcement(announcement_on(r), "new-ep", 2000);
  EXPECT_TRUE(moved.result);
  EXPECT_EQ(moved.announcement.endpoint_id, "new-ep");
  EXPECT_EQ(moved.announcement.port, 2000);
  EXPECT_EQ(r->calls, (std::vector<std::string>{"unregister id._quillmere-sync._udp.local.", "register new-ep"}));

  r->calls.clear();
  r->refuse_register = true;
  r->answer_unregister = false;  // no reply: it registers again after the second anyway
  auto start = std::chrono::steady_clock::now();
  auto refused = update_announcement(announcement_on(r), "new-ep", 2000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
  EXPECT_FALSE(refused.result);
  EXPECT_EQ(refused.announcement.endpoint_id, "old-ep");
  EXPECT_EQ(refused.announcement.port, 1000);
  EXPECT_EQ(r->calls.size(), 2u);

  r->calls.clear();
  withdraw_announcement(announcement_on(r));
  EXPECT_EQ(r->calls, (std::vector<std::string>{"unregister id._quillmere-sync._udp.local.", "shutdown"}));
}

// Two computers on an in-memory network, each browsing through `browse_sync_service`.
class BrowseSync : public testing::NetworkFixture {
 public:
  std::shared_ptr<discovery::MemoryLan> lan = std::make_shared<discovery::MemoryLan>();

  std::shared_ptr<discovery::DnsSdResponder> responder(std::string ip) {
    return std::make_shared<discovery::DnsSdResponder>(lan->join({std::move(ip)}));
  }

  std::unique_ptr<runtime::BoundedReceiver<BrowseEvent>> browse(discovery::MdnsResponder& on, std::string own) {
    auto events = on.browse(kSyncServiceType);
    EXPECT_TRUE(events);
    auto channel = runtime::make_bounded_channel<BrowseEvent>(64);
    runtime::spawn(rt, browse_sync_service(std::move(own), std::move(*events), std::move(channel.sender)));
    return std::make_unique<runtime::BoundedReceiver<BrowseEvent>>(std::move(channel.receiver));
  }

  std::optional<BrowseEvent> next(runtime::BoundedReceiver<BrowseEvent>& events, std::chrono::milliseconds limit = 3s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      rt.run_until_idle();
      if (auto e = events.try_receive()) return e;
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
};

TEST_F(BrowseSync, AnotherComputerIsFoundAndLostButNeverItself) {
  auto desk = responder("10.0.0.1");
  auto desk_browser = responder("10.0.0.1");
  auto laptop = responder("10.0.0.2");
  auto seen = browse(*desk_browser, "desk");
  ASSERT_TRUE(desk->register_service(*service_info("desk", "Desk", "ep-desk", 5000, false)));
  ASSERT_TRUE(laptop->register_service(*service_info("laptop", "Laptop", "ep-laptop", 6000, true)));
  auto found = next(*seen);
  ASSERT_TRUE(found);
  BrowseEvent expected{BrowseEvent::Kind::Found, "laptop", "ep-laptop", {{"10.0.0.2", 6000}}, "Laptop", true};
  EXPECT_EQ(*found, expected);
  ASSERT_TRUE(laptop->unregister(std::string("laptop.") + kSyncServiceType));
  auto lost = next(*seen);
  ASSERT_TRUE(lost);
  EXPECT_EQ(*lost, (BrowseEvent{BrowseEvent::Kind::Lost, "laptop", "", {}, std::nullopt, false}));
  EXPECT_FALSE(next(*seen, 300ms)) << "this computer's own announcement was reported";
}

TEST_F(BrowseSync, TxtValuesAreReadStrictly) {
  auto browser = responder("10.0.0.1");
  auto phone = responder("10.0.0.3");
  auto seen = browse(*browser, "desk");
  struct Case {
    TxtProperties txt;
    std::string endpoint;
    std::optional<std::string> name;
    bool pairing;
  };
  int port = 7000;
  for (const auto& c : std::vector<Case>{{{{"v", "10"}, {"p", "2"}}, "", std::nullopt, false},
                                         {{{"p", "11"}, {"e", "ep"}, {"n", ""}}, "ep", "", false},
                                         {{{"p", ""}, {"n", "Phone"}}, "", "Phone", false},
                                         {{{"p", "1"}}, "", std::nullopt, true}}) {
    discovery::ServiceRecord r = *service_info("phone", "x", "x", static_cast<std::uint16_t>(++port), false);
    r.properties = c.txt;
    ASSERT_TRUE(phone->register_service(r));
    std::optional<BrowseEvent> e;
    while ((e = next(*seen)) && e->direct.front().port != port) {
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->endpoint_id, c.endpoint);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->pairing, c.pairing);
  }
}

class DialFound : public testing::NodeFixture {
 public:
  void SetUp() override {
    NodeFixture::SetUp();
    other = make_node("other-id", "192.168.1.11", 3, 0x42, testing::kRelay);
    desk.paired->add({"other-id", other.node->public_key, node_endpoint_id(*other.node), testing::kRelay});
    other.paired->add({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node), testing::kRelay});
  }
};

TEST_F(DialFound, OneDialPerDeviceAndNoneWithALiveSession) {
  auto channel = runtime::make_bounded_channel<DialResult>(16);
  DialingState state;
  state.finished = std::make_shared<runtime::BoundedSender<DialResult>>(std::move(channel.sender));
  auto direct = other.node->endpoint->sockets();
  dial_found_device(state, desk.node, "other-id", direct);
  dial_found_device(state, desk.node, "other-id", direct);  // found again while dialing
  EXPECT_EQ(state.tasks.size(), 1u);
  for (int i = 0; i < 50 && !channel.receiver.size(); ++i) rt.advance(100ms);
  auto result = channel.receiver.try_receive();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (DialResult{"other-id", false}));
  EXPECT_FALSE(channel.receiver.try_receive()) << "a second dial ran";
  EXPECT_EQ(connected_device_ids(*desk.node), std::vector<std::string>{"other-id"});

  state.dialing.erase("other-id");  // as the discovery loop does when the dial ends
  state.tasks.clear();
  dial_found_device(state, desk.node, "other-id", direct);
  EXPECT_TRUE(state.dialing.empty()) << "a device with a live session was dialed";
  EXPECT_TRUE(state.tasks.empty());
}

}  // namespace
}  // namespace qm::sync_lan
