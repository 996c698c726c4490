#include "sync_lan/discovery/dns_sd_responder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/bounded_channel.h"
#include "sync_lan/discovery/dns_message.h"

namespace qm::sync_lan::discovery {
namespace {

using namespace std::chrono_literals;

constexpr const char* kType = "_quillmere-sync._udp.local.";

ServiceRecord service(const std::string& id, std::uint16_t port = 5000) {
  ServiceRecord r;
  r.service_type = kType;
  r.instance_name = id;
  r.host_name = id + ".local.";
  r.auto_addresses = true;
  r.port = port;
  r.properties = {{"v", "10"}, {"n", "PC"}, {"e", "ep-" + id}};
  return r;
}

// The next event other than the search starting and a bare sighting, waiting up to `limit`.
std::optional<MdnsEvent> next_event(runtime::BoundedReceiver<MdnsEvent>& events,
                                    std::chrono::milliseconds limit = 3000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (auto e = events.try_receive()) {
      if (e->kind == MdnsEvent::Kind::SearchStarted || e->kind == MdnsEvent::Kind::ServiceFound) continue;
      return e;
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

struct Lan : ::testing::Test {
  std::shared_ptr<MemoryLan> lan = std::make_shared<MemoryLan>();
  std::unique_ptr<DnsSdResponder> host(std::vector<std::string> addresses) {
    return std::make_unique<DnsSdResponder>(lan->join(std::move(addresses)));
  }
};

TEST_F(Lan, ABrowserResolvesAnAnnouncementAndLosesItOnGoodbye) {
  // Announced IPv6, IPv4, IPv6, IPv4, in an order their bytes do not sort in.
  auto a = host({"fe80::9", "10.0.0.9", "fe80::1", "10.0.0.1"});
  auto b = host({"10.0.0.50"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  ASSERT_TRUE(a->register_service(service("aa")));
  auto found = next_event(**events);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, MdnsEvent::Kind::ServiceResolved);
  EXPECT_EQ(found->full_name, std::string("aa.") + kType);
  EXPECT_EQ(found->service.port, 5000);
  EXPECT_EQ(found->service.addresses, (std::vector<std::string>{"10.0.0.9", "10.0.0.1", "fe80::9", "fe80::1"}));
  EXPECT_EQ(found->service.properties, service("aa").properties);

  auto done = a->unregister(std::string("aa.") + kType);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->wait_for(1s), std::future_status::ready);
  auto lost = next_event(**events);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, MdnsEvent::Kind::ServiceRemoved);
  EXPECT_EQ(lost->full_name, std::string("aa.") + kType);
}

TEST_F(Lan, ALateBrowserAsksAndIsAnsweredAndAKnownAnswerIsNotRepeated) {
  auto a = host({"10.0.0.1"});
  ASSERT_TRUE(a->register_service(service("aa")));
  std::this_thread::sleep_for(1500ms);  // both announcements are over
  auto b = host({"10.0.0.9"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  auto found = next_event(**events);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, MdnsEvent::Kind::ServiceResolved);

  // A query that already knows the PTR gets no answer.
  DnsMessage q;
  q.questions.push_back({kType, dns_type::kPtr, false});
  DnsRecord ka;
  ka.name = kType;
  ka.type = dns_type::kPtr;
  ka.ttl = kOtherTtl;
  ka.target = std::string("aa.") + kType;
  q.answers.push_back(ka);
  auto before = lan->sent().size();
  lan->broadcast(write_dns_message(q), "10.0.0.50");
  std::this_thread::sleep_for(200ms);
  auto sent = lan->sent();
  for (std::size_t i = before; i < sent.size(); ++i) {
    auto m = read_dns_message(sent[i].bytes);
    ASSERT_TRUE(m);
    if (!m->response) continue;
    for (const auto& r : m->answers) EXPECT_NE(r.type, dns_type::kPtr) << "a known answer was repeated";
  }
}

TEST_F(Lan, ReRegisteringReportsTheNewPortAndShutdownSaysGoodbye) {
  auto a = host({"10.0.0.1"});
  auto b = host({"10.0.0.9"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  ASSERT_TRUE(a->register_service(service("aa", 5000)));
  ASSERT_TRUE(next_event(**events));
  ASSERT_TRUE(a->unregister(std::string("aa.") + kType));
  ASSERT_TRUE(a->register_service(service("aa", 6000)));
  std::optional<MdnsEvent> e;
  while ((e = next_event(**events)) && e->kind != MdnsEvent::Kind::ServiceResolved) {
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->service.port, 6000);
  ASSERT_TRUE(a->shutdown());
  auto lost = next_event(**events);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, MdnsEvent::Kind::ServiceRemoved);
  EXPECT_FALSE(a->register_service(service("bb")));
}

// A record changed within a second of the last (a code offered just after the announcement):
// the cache keeps both for that second, and the service is reported as announced last.
TEST_F(Lan, ARecordChangedWithinTheSecondIsReportedAsAnnouncedLast) {
  auto a = host({"10.0.0.1"});
  auto b = host({"10.0.0.9"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  ASSERT_TRUE(a->register_service(service("aa")));
  auto first = next_event(**events);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->service.properties.size(), 3u);
  ServiceRecord offering = service("aa");
  offering.properties.emplace_back("p", "1");
  ASSERT_TRUE(a->register_service(offering));
  // Reported from its first announcement, not only once the second, a second later, has
  // flushed the record it replaced.
  auto changed = next_event(**events, 500ms);
  ASSERT_TRUE(changed) << "the change was not reported";
  EXPECT_EQ(changed->kind, MdnsEvent::Kind::ServiceResolved);
  EXPECT_EQ(changed->service.properties, offering.properties);
}

TEST_F(Lan, AfterAFloodAndAMalformedPacketARealAnnouncementStillResolves) {
  auto b = host({"10.0.0.9"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  lan->broadcast(std::vector<std::uint8_t>{0, 0, 0x84, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 12}, "x");
  for (int i = 0; i < 5000; ++i) {
    DnsMessage m;
    m.response = true;
    DnsRecord ptr;
    ptr.name = kType;
    ptr.type = dns_type::kPtr;
    ptr.ttl = kOtherTtl;
    ptr.target = "flood" + std::to_string(i) + "." + kType;
    m.answers.push_back(ptr);
    lan->broadcast(write_dns_message(m), "10.0.0.66");
  }
  // The responder still answers: a real announcement after the flood gets through.
  auto a = host({"10.0.0.1"});
  ASSERT_TRUE(a->register_service(service("aa")));
  std::optional<MdnsEvent> e;
  auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    if (auto x = (*events)->try_receive()) {
      if (x->kind == MdnsEvent::Kind::ServiceResolved) {
        e = x;
        break;
      }
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->full_name, std::string("aa.") + kType);
}

// What a responder sends for `record`: its first announcement, taken off a network of its own.
std::vector<std::uint8_t> announcement_of(const ServiceRecord& record) {
  auto own = std::make_shared<MemoryLan>();
  DnsSdResponder sender(own->join({"10.0.0.1"}));
  EXPECT_TRUE(sender.register_service(record));
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& packet : own->sent()) {
      auto m = read_dns_message(packet.bytes);
      if (m && m->response && !m->answers.empty() && m->answers.front().ttl > 0) return packet.bytes;
    }
    std::this_thread::sleep_for(2ms);
  }
  return {};
}

// A browser stalled a moment reads an answer of the old record and the announcement that
// replaced it back to back, and the announcement's repeat comes less than a second after that
// answer: the old record still goes, so the browser reports the new one.
TEST_F(Lan, ARecordReplacedWithinASecondOfItsLastCopyGoesAndTheNewOneIsReported) {
  ServiceRecord before = service("aa"), after = service("aa");
  before.properties.push_back({"p", "0"});
  after.properties.push_back({"p", "1"});
  const auto old_packet = announcement_of(before), new_packet = announcement_of(after);
  ASSERT_FALSE(old_packet.empty());
  ASSERT_FALSE(new_packet.empty());

  auto b = host({"10.0.0.9"});
  auto events = b->browse(kType);
  ASSERT_TRUE(events);
  lan->broadcast(old_packet, "10.0.0.1");
  auto found = next_event(**events);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->service.properties, before.properties);

  std::this_thread::sleep_for(1200ms);
  lan->broadcast(old_packet, "10.0.0.1");
  lan->broadcast(new_packet, "10.0.0.1");
  std::this_thread::sleep_for(900ms);
  lan->broadcast(new_packet, "10.0.0.1");
  std::optional<MdnsEvent> e;
  while ((e = next_event(**events)) && e->service.properties != after.properties) {
  }
  ASSERT_TRUE(e) << "the old record was kept";
  EXPECT_EQ(e->kind, MdnsEvent::Kind::ServiceResolved);
}

TEST(ServiceRecordCheck, RecordsThatCannotBeFormedAreRefused) {
  auto ok = service("aa");
  EXPECT_TRUE(check_service_record(ok));
  auto long_txt = ok;
  long_txt.properties.push_back({"n", std::string(254, 'x')});
  auto bad_key = ok;
  bad_key.properties.push_back({"a=b", "c"});
  auto bad_host = ok;
  bad_host.host_name = "aa..local.";
  auto bad_address = ok;
  bad_address.addresses = {"10.0.0"};
  auto empty_instance = ok;
  empty_instance.instance_name = "";
  for (const auto& r : {long_txt, bad_key, bad_host, bad_address, empty_instance})
    EXPECT_FALSE(check_service_record(r));
}

}  // namespace
}  // namespace qm::sync_lan::discovery
