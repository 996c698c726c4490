// From a send to the other node's MessageReceived for a 1 KiB message over the simulated network
// with zero latency: `exchange_with_timeout` into the session's queue, the writer's encryption
// and frames, the network's stream, the other node's reader and its event; beside the bare frame
// round trip over the same network, one frame of the message's size written on one endpoint's
// stream and read on the other's (goal: within 1.5 times). Median and p99 of each iteration's
// time.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/sync_bench_nodes.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/stream_frame.h"
#include "sync_lan/testing/simulated_network.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/parts/content_digest.h"
#include "sync_protocol/protocol_constants.h"
#include "sync_protocol/transport/message_transport.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using namespace std::chrono_literals;
using bench::BenchNode;
using runtime::Task;
using Clock = std::chrono::steady_clock;

template <typename T>
std::optional<T> run_to_end(runtime::Runtime& rt, Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  runtime::spawn(rt, [](Task<T> t, std::shared_ptr<std::optional<T>> o) -> Task<void> {
    o->emplace(co_await std::move(t));
  }(std::move(task), out));
  for (int i = 0; i < 1000 && !*out; ++i) rt.advance(1ms);
  return std::move(*out);
}

BenchNode bound_node(runtime::Runtime& rt, SimulatedNetwork& net, const std::string& id, const std::string& ip,
                     std::uint8_t seed) {
  BenchNode made = bench::unbound_node(rt, net.host(ip), id, seed);
  if (auto bound = run_to_end(rt, bind_endpoint(made.node, std::nullopt, 0)); bound && *bound) {
    std::lock_guard lock(made.node->endpoint_lock);
    made.node->endpoint = **bound;
  }
  spawn_node_tasks(made.node);
  return made;
}

// Two nodes on the simulated network, each knowing the other, the desk's session to the phone open.
struct World {
  World() {
    net.set_default_conditions({.latency = 0ms});
    desk = bound_node(rt, net, "desk-id", "192.168.1.10", 1);
    phone = bound_node(rt, net, "phone-id", "192.168.1.20", 2);
    bench::know(*desk.directory, "phone-id", *phone.node);
    bench::know(*phone.directory, "desk-id", *desk.node);
    (void)run_to_end(rt, dial_device({"phone-id", phone.node->endpoint->sockets(), desk.node}));
    rt.run_until_idle();
    std::lock_guard lock(desk.node->session_lock);
    open = desk.node->sessions.contains("phone-id");
  }
  ~World() {
    desk.owner = {};
    phone.owner = {};
    for (int i = 0; i < 20; ++i) rt.advance(1s);
  }
  void drain() {
    while (desk.events->try_receive()) {
    }
    while (phone.events->try_receive()) {
    }
  }

  runtime::Runtime rt{{.driven = true}};
  SimulatedNetwork net{rt, 5};
  BenchNode desk;
  BenchNode phone;
  bool open = false;
};

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

sync::Message one_kib_message() {
  sync::SyncClip clip;
  clip.origin = "desk-id";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::string(1024, 'q')};
  clip.key = sync::content_digest(clip.content);
  return sync::Clip{clip, {}, false};
}

void send_to_message_received(benchmark::State& state) {
  World world;
  if (!world.open) return state.SkipWithError("the session did not open");
  world.drain();
  const auto message = one_kib_message();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto began = Clock::now();
    runtime::spawn(world.rt, [](std::shared_ptr<SyncNode> node, sync::Message m) -> Task<void> {
      auto sent = co_await exchange_with_timeout(std::move(node), "phone-id", std::move(m));
      benchmark::DoNotOptimize(sent);
    }(world.desk.node, message));
    world.rt.run_until_idle();
    auto event = world.phone.events->try_receive();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    if (!event || !std::holds_alternative<MessageReceived>(*event)) return state.SkipWithError("the message was lost");
  }
  report(state, micros);
}
BENCHMARK(send_to_message_received)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// What the message itself costs without the node: encoded and encrypted, decrypted and decoded.
void message_through_the_cipher(benchmark::State& state) {
  const auto message = one_kib_message();
  sync_protocol::StaticKey desk_key{};
  desk_key.fill(3);
  sync_protocol::StaticKey phone_key{};
  phone_key.fill(6);
  const auto desk_public = *noise::x25519_public(desk_key);
  const auto phone_public = *noise::x25519_public(phone_key);
  const sync_protocol::Hello hello{sync_protocol::kProtocolVersion, sync_protocol::kMinProtocolVersion,
                                   {"desk-id", "desk", sync_protocol::DeviceKind::Computer, "Linux", "ep", {}, {}}};
  struct Desk final : sync_protocol::PairedDevices {
    std::optional<std::string> device_for_key(const sync_protocol::StaticKey&) const override { return "desk-id"; }
  } paired;
  auto opened = sync_protocol::open_session(desk_key, phone_public, hello);
  auto accepted = sync_protocol::accept_session(phone_key, opened->message, hello, paired, "desk-id");
  auto finished = sync_protocol::finish_session_open(std::move(opened->pending), accepted->reply);
  benchmark::DoNotOptimize(desk_public);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto began = Clock::now();
    auto frames = sync_protocol::write_message(finished->session, message);
    auto read = sync_protocol::read_message(accepted->session, frames->front());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    if (!read) return state.SkipWithError("the message did not read");
    benchmark::DoNotOptimize(read);
  }
  report(state, micros);
}
BENCHMARK(message_through_the_cipher)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The two ends of one stream between two bare endpoints of the simulated network.
struct BareStream {
  runtime::Runtime* rt = nullptr;
  std::shared_ptr<Endpoint> a;
  std::shared_ptr<Endpoint> b;
  std::shared_ptr<Connection> from;
  std::shared_ptr<Connection> to;
  BiStream out;
  BiStream in;
};

// The accepting side: the connection and the stream the other side opens on it.
Task<void> take_stream(std::shared_ptr<BareStream> s) {
  auto incoming = co_await s->b->accept();
  if (!incoming) co_return;
  auto accepted = co_await incoming->accept();
  if (!accepted) co_return;
  auto in = co_await (*accepted)->accept_bi();
  if (!in) co_return;
  // A stream reaches the other side with its first bytes.
  auto first = co_await read_stream_frame(**accepted, *in->recv);
  if (!first || !*first) co_return;
  s->to = *accepted;
  s->in = std::move(*in);
}

Task<bool> bare_stream(P2pTransport& left, P2pTransport& right, std::shared_ptr<BareStream> s) {
  EndpointOptions options;
  options.alpns = {kSyncAlpn};
  options.secret.fill(0x21);
  auto a = co_await left.bind(options);
  options.secret.fill(0x22);
  auto b = co_await right.bind(options);
  if (!a || !b) co_return false;
  s->a = *a;
  s->b = *b;
  runtime::spawn(*s->rt, take_stream(s));
  DialAddress address{s->b->id(), std::nullopt, s->b->sockets()};
  auto connected = co_await s->a->connect(std::move(address), std::string(kSyncAlpn));
  if (!connected) co_return false;
  s->from = *connected;
  auto out = co_await s->from->open_bi();
  if (!out) co_return false;
  const Bytes hello{1};
  if (!co_await write_stream_frame(*s->from, *out->send, hello)) co_return false;
  s->out = std::move(*out);
  co_return true;
}

// The floor: one frame the size of the message's own frame, written on one endpoint's stream and
// read on the other's, over the same network.
void bare_frame_round_trip(benchmark::State& state) {
  runtime::Runtime rt{{.driven = true}};
  SimulatedNetwork net{rt, 5};
  net.set_default_conditions({.latency = 0ms});
  auto stream = std::make_shared<BareStream>();
  stream->rt = &rt;
  auto made = run_to_end(rt, bare_stream(net.host("192.168.1.10"), net.host("192.168.1.20"), stream));
  rt.run_until_idle();
  if (!made || !*made || !stream->to) return state.SkipWithError("no stream");
  BareStream& s = *stream;
  // The message's frame: its JSON, the marker and the tag.
  const Bytes payload(sync::encode_message(one_kib_message()).size() + 1 + noise::kTagBytes, 0x5A);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto began = Clock::now();
    runtime::spawn(rt, [](BareStream& s, const Bytes& p) -> Task<void> {
      auto written = co_await write_stream_frame(*s.from, *s.out.send, p);
      auto read = co_await read_stream_frame(*s.to, *s.in.recv);
      benchmark::DoNotOptimize(written);
      benchmark::DoNotOptimize(read);
    }(s, payload));
    rt.run_until_idle();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
  }
  report(state, micros);
  s.out = {};
  s.in = {};
  s.from.reset();
  s.to.reset();
  runtime::spawn(rt, s.a->close());
  runtime::spawn(rt, s.b->close());
  for (int i = 0; i < 20; ++i) rt.advance(1s);
  stream.reset();
}
BENCHMARK(bare_frame_round_trip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
