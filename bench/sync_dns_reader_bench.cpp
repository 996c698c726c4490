// The DNS message reader over 1 MB of announcement packets, beside a plain copy of the same
// bytes: what reading strictly costs over touching the bytes once.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "sync_lan/discovery/dns_message.h"

namespace {

using namespace qm::sync_lan::discovery;

std::vector<std::vector<std::uint8_t>> packets() {
  DnsMessage m;
  m.response = true;
  const std::string full = "0123456789abcdef0123456789abcdef._quillmere-sync._udp.local.";
  DnsRecord ptr;
  ptr.name = "_quillmere-sync._udp.local.";
  ptr.type = dns_type::kPtr;
  ptr.ttl = 4500;
  ptr.target = full;
  DnsRecord srv;
  srv.name = full;
  srv.type = dns_type::kSrv;
  srv.ttl = 120;
  srv.port = 50000;
  srv.target = "0123456789abcdef0123456789abcdef.local.";
  DnsRecord txt;
  txt.name = full;
  txt.type = dns_type::kTxt;
  txt.ttl = 4500;
  txt.txt = {"v=10", "n=Office computer", "e=" + std::string(64, 'f')};
  DnsRecord a;
  a.name = srv.target;
  a.type = dns_type::kA;
  a.ttl = 120;
  a.address = {192, 168, 1, 20};
  m.answers = {ptr, srv, txt, a};
  const auto one = write_dns_message(m);
  std::vector<std::vector<std::uint8_t>> all;
  for (std::size_t total = 0; total < (1u << 20); total += one.size()) all.push_back(one);
  return all;
}

void BM_ReadDnsMessages(benchmark::State& state) {
  const auto all = packets();
  // A reader that refused the packets would be timed on its first check alone.
  if (auto first = read_dns_message(all.front()); !first || first->answers.size() != 4)
    return state.SkipWithError("the packet is not read back");
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& p : all) {
      auto m = read_dns_message(p);
      benchmark::DoNotOptimize(m);
      bytes += p.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadDnsMessages);

void BM_CopyTheSameBytes(benchmark::State& state) {
  const auto all = packets();
  std::vector<std::uint8_t> to(kMaxDnsMessage);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& p : all) {
      std::memcpy(to.data(), p.data(), p.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
      bytes += p.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CopyTheSameBytes);

}  // namespace

BENCHMARK_MAIN();
