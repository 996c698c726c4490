// Offering a pairing on a running node of the simulated network: `sync_begin_pairing`'s work to
// its answer, the QR code drawn (goal: under 20 ms); and a code pairing with a second device, from
// the offer's begin until the offering side kept the device ("sync:paired"), beside the bare
// exchange of the responder alone (sync_pairing_bench).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/sync/pairing_offer.h"
#include "app/sync/sync_service.h"
#include "bench/sync_bench_store.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/pairing_answer.h"
#include "sync_lan/stream_frame.h"
#include "sync_lan/testing/simulated_network.h"
#include "sync_protocol/pairing/pairing_handshake.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

constexpr const char* kRelay = "https://relay.example.net/";

class NoPolicy final : public PolicyReader {
 public:
  PolicyValue policy_value(PolicyValueName) const override { return {}; }
};

template <typename T>
std::optional<T> run_to_end(runtime::Runtime& rt, runtime::Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  runtime::spawn(rt, [](runtime::Task<T> t, std::shared_ptr<std::optional<T>> o) -> runtime::Task<void> {
    o->emplace(co_await std::move(t));
  }(std::move(task), out));
  for (int i = 0; i < 2000 && !*out; ++i) {
    rt.run_until_idle();
    if (!*out) rt.advance(1ms);
  }
  return std::move(*out);
}

// The phone's side of a code pairing: it dials, runs the exchange and waits for the computer's
// close; true when the computer closed with 0 (it kept the phone).
runtime::Task<bool> join_by_code(sync_lan::Endpoint& phone, sync_lan::DialAddress to, std::string code) {
  using sync_protocol::PairingStep;
  auto connection = co_await phone.connect(std::move(to), sync_lan::kSyncAlpn);
  if (!connection) co_return false;
  sync_lan::Connection& conn = **connection;
  auto stream = co_await conn.open_bi();
  if (!stream) co_return false;
  noise::Key key{};
  key.fill(0x52);
  sync_protocol::DeviceInfo own{"phone-id", "Phone", sync_protocol::DeviceKind::Mobile, "Android",
                                phone.id().to_text(), {}, {}};
  auto joining = sync_protocol::start_joining({sync_protocol::PairingSecret::Code{std::move(code)}}, key, own);
  if (!joining) co_return false;
  Bytes first;
  first.reserve(joining->message.size() + 1);
  first.push_back(sync_lan::kFirstBytePairingCode);
  for (const std::uint8_t byte : joining->message) first.push_back(byte);
  if (!co_await sync_lan::write_stream_frame(conn, *stream->send, first)) co_return false;
  for (;;) {
    auto frame = co_await sync_lan::read_stream_frame(conn, *stream->recv);
    if (!frame || !*frame) co_return false;
    auto step = sync_protocol::pairing_step(joining->state, **frame);
    if (auto* out = std::get_if<PairingStep::Send>(&step.outcome)) {
      if (!co_await sync_lan::write_stream_frame(conn, *stream->send, out->message)) co_return false;
      continue;
    }
    auto* end = std::get_if<PairingStep::FinishedWithReply>(&step.outcome);
    if (!end || !co_await sync_lan::write_stream_frame(conn, *stream->send, end->message)) co_return false;
    (void)stream->send->finish();
    co_await conn.closed();
    const auto reason = conn.close_reason();
    co_return reason && reason->kind == sync_lan::CloseReason::Kind::Application && reason->code == 0;
  }
}

// A computer whose sync runs on the simulated network, and a phone beside it.
struct World {
  World() {
    net.add_relay(kRelay);
    store = bench::open_sync_bench_store("offer-pairing", nullptr);
    parts->runtime = &rt;
    parts->store = store.store;
    parts->settings = [] { return AppSettings{}; };
    parts->policy = std::make_shared<NoPolicy>();
    parts->route_address = [] { return std::optional<std::string>("192.168.1.10"); };
    app::NodeConfig config;
    config.device_id = "desk-id";
    config.name = "Desk";
    config.private_key.fill(0x41);
    config.public_key = *noise::x25519_public(config.private_key);
    config.endpoint_secret.fill(0x11);
    config.relay_url = kRelay;
    config.default_relay_url = kRelay;
    config.directory = std::make_shared<app::PairedDirectory>(lan->paired_devices);
    auto started = run_to_end(rt, app::start_node(rt, net.host("192.168.1.10"), std::move(config)));
    if (!started || !*started) {
      failure = "the node did not start";
      return;
    }
    lan->running.emplace("desk-id", std::move((*started)->events), std::move((*started)->node));
    node = lan->running->node.node();
    sync_lan::EndpointOptions options;
    options.secret.fill(0x22);
    options.alpns = {sync_lan::kSyncAlpn};
    auto bound = run_to_end(rt, net.host("192.168.1.20").bind(std::move(options)));
    if (!bound || !*bound) {
      failure = "the phone could not bind";
      return;
    }
    phone = **bound;
  }
  ~World() {
    app::stop_sync(*lan);
    phone.reset();
    node.reset();
    for (int i = 0; i < 10; ++i) rt.advance(1s);
    std::error_code ignored;
    std::filesystem::remove_all(store.folder, ignored);
  }

  runtime::Runtime rt{{.driven = true}};
  sync_lan::SimulatedNetwork net{rt};
  bench::SyncBenchStore store;
  std::shared_ptr<app::SyncLan> lan = std::make_shared<app::SyncLan>();
  std::shared_ptr<app::SyncServiceParts> parts = std::make_shared<app::SyncServiceParts>();
  std::shared_ptr<sync_lan::SyncNode> node;
  std::shared_ptr<sync_lan::Endpoint> phone;
  std::string failure;
};

void begin_pairing_to_its_answer(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  for (auto _ : state) {
    auto view = app::begin_pairing_offer(world.parts, world.lan);
    if (!view || view->pairing->qr.empty()) return state.SkipWithError("no offer with a QR code");
    benchmark::DoNotOptimize(app::answer_sync_view(view));
    world.rt.run_until_idle();  // the replaced offer's tasks end
  }
}
BENCHMARK(begin_pairing_to_its_answer)->Unit(benchmark::kMillisecond);

// The phone types the code: the whole exchange over the simulated network and the device kept.
void code_pairing_begin_to_kept(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  for (auto _ : state) {
    auto view = app::begin_pairing_offer(world.parts, world.lan);
    if (!view) return state.SkipWithError("no offer");
    sync_lan::DialAddress address{world.node->endpoint->id(), {}, world.node->endpoint->sockets()};
    auto joined = run_to_end(world.rt, join_by_code(*world.phone, address, view->pairing->code));
    world.rt.run_until_idle();
    std::lock_guard lock(world.lan->pairing_offer_lock);
    if (!joined || !*joined || world.lan->pairing_offer) return state.SkipWithError("the pairing did not complete");
  }
}
BENCHMARK(code_pairing_begin_to_kept)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
