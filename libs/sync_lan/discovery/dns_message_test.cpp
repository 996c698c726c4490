#include "sync_lan/discovery/dns_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::sync_lan::discovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header(std::uint16_t qd, std::uint16_t an, std::uint16_t ar = 0) {
  return {0, 0, 0x84, 0, 0, static_cast<std::uint8_t>(qd), 0, static_cast<std::uint8_t>(an), 0, 0,
          0, static_cast<std::uint8_t>(ar)};
}

void append(Bytes& b, std::initializer_list<int> more) {
  for (int v : more) b.push_back(static_cast<std::uint8_t>(v));
}

DnsRecord record(std::string name, std::uint16_t type, std::uint32_t ttl, bool flush = false) {
  DnsRecord r;
  r.name = std::move(name);
  r.type = type;
  r.ttl = ttl;
  r.cache_flush = flush;
  return r;
}

DnsMessage sample() {
  DnsMessage m;
  m.response = true;
  DnsRecord ptr = record("_quillmere-sync._udp.local.", dns_type::kPtr, 4500);
  ptr.target = "ab\\.c._quillmere-sync._udp.local.";
  DnsRecord srv = record(ptr.target, dns_type::kSrv, 120, true);
  srv.target = "ab.local.";
  srv.port = 5000;
  DnsRecord txt = record(ptr.target, dns_type::kTxt, 4500, true);
  txt.txt = {"v=10", "n=PC", std::string(255, 'x')};
  DnsRecord a = record("ab.local.", dns_type::kA, 120);
  a.address = {127, 0, 0, 1};
  DnsRecord aaaa = record("ab.local.", dns_type::kAaaa, 120);
  aaaa.address[15] = 1;
  m.answers = {ptr, srv, txt};
  m.additionals = {a, aaaa};
  m.questions = {{"_quillmere-sync._udp.local.", dns_type::kPtr, true}};
  return m;
}

TEST(DnsMessage, WrittenMessagesReadBackAndShareNameSuffixes) {
  const DnsMessage m = sample();
  const Bytes bytes = write_dns_message(m);
  auto back = read_dns_message(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);
  // "_quillmere-sync._udp.local." is written once; every later use is a 2-byte pointer.
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find("_quillmere-sync"), text.rfind("_quillmere-sync"));
}

// A pointer stands only for a suffix of the very same bytes: one that differs in case, or whose
// labels are cut elsewhere (a label may hold a NUL), is written out again.
TEST(DnsMessage, OnlyIdenticalSuffixesAreShared) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab.Local.", "cd.local."},
      {std::string("a.b\0c.local.", 12), std::string("a\0b.c.local.", 12)},
  };
  for (const auto& [first, second] : cases) {
    DnsMessage m;
    m.questions = {{first, dns_type::kPtr, false}, {second, dns_type::kPtr, false}};
    auto back = read_dns_message(write_dns_message(m));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, m) << first << " / " << second;
  }
}

TEST(DnsMessage, HostileInputIsRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  {
    Bytes b = header(1, 0);  // a pointer to itself
    append(b, {0xC0, 12, 0, 1, 0, 1});
    cases.push_back({"pointer to itself", b});
  }
  {
    Bytes b = header(1, 0);  // a label, then a pointer back to that label: a loop
    append(b, {1, 'a', 0xC0, 12, 0, 1, 0, 1});
    cases.push_back({"pointer loop through its own label", b});
  }
  {
    Bytes b = header(1, 0);
    append(b, {0xC0, 20, 0, 1, 0, 1, 0, 0, 1, 'a', 0});
    cases.push_back({"pointer forward", b});
  }
  {
    Bytes b = header(1, 0);
    b.push_back(64);
    b.insert(b.end(), 64, 'a');
    append(b, {0, 0, 1, 0, 1});
    cases.push_back({"label of 64", b});
  }
  {
    Bytes b = header(1, 0);  // 5 labels of 63 bytes: 321 bytes on the wire
    for (int i = 0; i < 5; ++i) {
      b.push_back(63);
      b.insert(b.end(), 63, 'a');
    }
    append(b, {0, 0, 1, 0, 1});
    cases.push_back({"name over 255", b});
  }
  {
    Bytes b = header(200, 200);
    append(b, {0, 0, 1, 0, 1});
    cases.push_back({"counts that lie", b});
  }
  {
    Bytes b = header(0, 1);  // a TXT record claiming 64 KB in a short packet
    append(b, {0, 0, 16, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 3, 'a', '=', 'b'});
    cases.push_back({"TXT of 64 KB past the end", b});
  }
  {
    Bytes b = header(0, 1);  // a TXT string longer than its record
    append(b, {0, 0, 16, 0, 1, 0, 0, 0, 1, 0, 2, 5, 'a'});
    cases.push_back({"TXT string past its record", b});
  }
  {
    Bytes b = header(0, 1);
    append(b, {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 3, 1, 2, 3});
    cases.push_back({"A record of 3 bytes", b});
  }
  {
    Bytes b = header(0, 1);  // an SRV whose target spills past its record length
    append(b, {0, 0, 33, 0, 1, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0, 0x13, 0x88, 1, 'a', 0});
    cases.push_back({"SRV past its record", b});
  }
  cases.push_back({"short header", {0, 0, 0}});
  cases.push_back({"too large", Bytes(kMaxDnsMessage + 1, 0)});
  for (const auto& c : cases) EXPECT_FALSE(read_dns_message(c.bytes)) << c.what;
}

// Every truncation and every single-byte change of a valid message is read or refused without
// fault, and whatever reads is written in a form that reads back the same.
TEST(DnsMessage, EveryCutAndEveryByteChangeOfAMessageIsReadOrRefusedCleanly) {
  const Bytes good = write_dns_message(sample());
  auto check = [](const Bytes& bytes) {
    auto m = read_dns_message(bytes);
    if (!m) return;
    auto again = read_dns_message(write_dns_message(*m));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *m);
  };
  for (std::size_t cut = 0; cut < good.size(); ++cut) check(Bytes(good.begin(), good.begin() + cut));
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int value : {0x00, 0x01, 0x3F, 0x40, 0xC0, 0xFF}) {
      Bytes changed = good;
      changed[at] = static_cast<std::uint8_t>(value);
      check(changed);
    }
  }
}

TEST(DnsMessage, RecordsOfOtherTypesAndClassesAreSkipped) {
  Bytes b = header(0, 3);
  append(b, {0, 0, 99, 0, 1, 0, 0, 0, 1, 0, 2, 7, 7});        // unknown type
  append(b, {0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4});   // class CHAOS
  append(b, {0, 0, 1, 0x80, 1, 0, 0, 0, 9, 0, 4, 10, 0, 0, 1});  // A, cache flush
  auto m = read_dns_message(b);
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->answers.size(), 1u);
  EXPECT_EQ(m->answers[0].name, ".");
  EXPECT_TRUE(m->answers[0].cache_flush);
  EXPECT_EQ(m->answers[0].ttl, 9u);
  EXPECT_EQ(m->answers[0].address[0], 10);
}

TEST(DnsMessage, BackwardPointerChainsResolve) {
  Bytes b = header(2, 0);
  append(b, {5, 'l', 'o', 'c', 'a', 'l', 0, 0, 12, 0, 1});  // "local." at 12
  append(b, {1, 'x', 0xC0, 12, 0, 12, 0, 1});               // "x.local." at 23
  b[5] = 3;
  append(b, {1, 'y', 0xC0, 23, 0, 12, 0, 1});  // "y.x.local.", two hops
  auto m = read_dns_message(b);
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->questions.size(), 3u);
  EXPECT_EQ(m->questions[2].name, "y.x.local.");
}

TEST(DnsMessage, NamesCheckAndCompareLikeDns) {
  EXPECT_TRUE(valid_dns_name("a.b.local."));
  EXPECT_TRUE(valid_dns_name("a\\.b.local."));
  EXPECT_FALSE(valid_dns_name("a..local."));
  EXPECT_FALSE(valid_dns_name(std::string(64, 'a') + ".local."));
  EXPECT_TRUE(same_dns_name("AB.Local.", "ab.local."));
  EXPECT_FALSE(same_dns_name("ab.local.", "ac.local."));
}

}  // namespace
}  // namespace qm::sync_lan::discovery
