// A file fetched by a device over the simulated network with no latency: two sync nodes, the
// device's session opened by its own dial, and this computer's fetch server sending the file:
//   read_and_encode_floor  the file read in 256 KiB pieces and each piece base64-encoded, alone
//   fetch_to_last_part     from the fetch queued to the last part read off the device's node
//                          (encrypted, framed and read as messages); over_floor is its time over
//                          the floor's (goal: at most 1.5)
// QM_FETCH_BENCH_MIB sets the file's size (1024 by default); the file goes under TMPDIR.
// cmake --build build/release --target sync_fetch_bench && build/release/bench/sync_fetch_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "app/sync/device_work.h"
#include "app/sync/fetch_server.h"
#include "bench/sync_bench_nodes.h"
#include "base/base64.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/testing/simulated_network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qm::bench::BenchNode;
using qm::bench::know;

qm::runtime::Task<void> bind(std::shared_ptr<qm::sync_lan::SyncNode> node, bool* done) {
  auto bound = co_await qm::sync_lan::bind_endpoint(node, std::nullopt, 0);
  if (bound) node->endpoint = *bound;
  *done = true;
}

BenchNode make_node(qm::runtime::Runtime& rt, qm::sync_lan::SimulatedNetwork& net, const std::string& id,
                    const std::string& ip, std::uint8_t seed) {
  BenchNode made = qm::bench::unbound_node(rt, net.host(ip), id, seed);
  bool done = false;
  qm::runtime::spawn(rt, bind(made.node, &done));
  for (int i = 0; i < 1000 && !done; ++i) rt.advance(1ms);
  qm::sync_lan::spawn_node_tasks(made.node);
  return made;
}

qm::runtime::Task<void> dial(qm::sync_lan::DialRequest request) {
  co_await qm::sync_lan::dial_device(std::move(request));
}

struct Fixture {
  fs::path folder;
  fs::path file;
  std::uint64_t bytes = 0;
  double floor_seconds = 0;
};

std::unique_ptr<Fixture> made;

Fixture* fixture() {
  if (made) return made.get();
  auto f = std::make_unique<Fixture>();
  // TMPDIR chooses the file's disk (a full /tmp, or a RAM disk to leave the disk out).
  std::string pattern = (fs::temp_directory_path() / "qm-fetch-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return nullptr;
  f->folder = pattern;
  f->file = f->folder / "item";
  const char* mib = std::getenv("QM_FETCH_BENCH_MIB");
  f->bytes = std::uint64_t{mib ? std::strtoull(mib, nullptr, 10) : 1024} << 20;
  std::ofstream out(f->file, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7919);
  for (std::uint64_t written = 0; written < f->bytes; written += block.size()) out.write(block.data(), block.size());
  made = std::move(f);
  return made.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void read_and_encode_floor(benchmark::State& state) {
  Fixture* f = fixture();
  if (!f) return state.SkipWithError("no temporary folder");
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(f->file, std::ios::binary);
    std::vector<std::uint8_t> piece(262144);
    std::size_t total = 0;
    while (in) {
      in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      auto text = qm::base64_encode(qm::ByteView(piece.data(), static_cast<std::size_t>(in.gcount())));
      total += text.size();
      benchmark::DoNotOptimize(text);
    }
    best = std::min(best, seconds_since(start));
    benchmark::DoNotOptimize(total);
  }
  f->floor_seconds = best;
  state.counters["best_s"] = best;
}

void fetch_to_last_part(benchmark::State& state) {
  Fixture* f = fixture();
  if (!f) return state.SkipWithError("no temporary folder");
  double best = 1e9;
  std::uint64_t received = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qm::runtime::Runtime rt({.driven = true});
    auto net = std::make_unique<qm::sync_lan::SimulatedNetwork>(rt, 3);
    net->set_default_conditions({.latency = 0ms});
    BenchNode desk = make_node(rt, *net, "desk", "192.168.1.10", 1);
    BenchNode phone = make_node(rt, *net, "phone", "192.168.1.20", 2);
    know(*desk.directory, "phone", *phone.node);
    know(*phone.directory, "desk", *desk.node);
    qm::sync_lan::DialRequest request{"desk", desk.node->endpoint->sockets(), phone.node};
    qm::runtime::spawn(rt, dial(std::move(request)));
    for (int i = 0; i < 2000 && !desk.events->try_receive(); ++i) rt.advance(1ms);
    auto work = std::make_shared<qm::app::DeviceWork>();
    auto queue = qm::runtime::make_bounded_channel<qm::app::FetchJob>(qm::app::kMaxActiveFetches);
    (void)queue.sender.try_send(qm::app::FetchJob{"item", 0, f->file});
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    qm::runtime::spawn(rt, qm::app::serve_fetches("phone", work, desk.node, std::move(queue.receiver)));
    received = 0;
    bool last = false;
    while (!last) {
      rt.run_until_idle();
      bool any = false;
      while (auto event = phone.events->try_receive()) {
        any = true;
        auto* message = std::get_if<qm::sync_lan::MessageReceived>(&*event);
        if (!message) continue;
        if (auto* part = std::get_if<qm::sync::Part>(&message->message)) {
          // The base64 text's length tells the bytes: the device's own decoding is not timed.
          received += part->data.size() / 4 * 3;
          last = part->last;
        } else if (std::holds_alternative<qm::sync::FetchFailed>(message->message)) {
          last = true;
        }
      }
      if (!any) rt.advance(1ms);
    }
    best = std::min(best, seconds_since(start));
    state.PauseTiming();
    { auto closing = std::move(queue.sender); }
    desk.owner = {};
    phone.owner = {};
    for (int i = 0; i < 100; ++i) rt.advance(10ms);
    state.ResumeTiming();
  }
  state.counters["best_s"] = best;
  state.counters["mib_received"] = static_cast<double>(received >> 20);
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
}

}  // namespace

BENCHMARK(read_and_encode_floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(fetch_to_last_part)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    std::error_code ignored;
    fs::remove_all(made->folder, ignored);
  }
  return 0;
}
