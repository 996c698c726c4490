// Offering a pairing on a running node of the simulated network: `sync_begin_pairing`'s work to
// its answer, the QR code drawn (goal: under 20 ms); a code pairing with a phone, from the offer's
// begin until the offering side kept the device; and a code pairing with a second program that
// types the code (`sync_join_pairing` through its dispatcher), from the begin until "sync:paired"
// on both sides. Beside them the bare exchange of the responder alone (sync_pairing_bench).

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/sync/pairing_offer.h"
#include "app/sync/sync_service.h"
#include "bench/sync_bench_store.h"
#include "base/clock.h"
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
    parts->shell = &shell;
    shell.on_event("sync:paired", [this] { ++paired; });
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
  app::HeadlessShell shell;
  int paired = 0;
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

// A second program on the network: its store, sync's record with its node running, and its
// dispatcher over the program's table; it finds the offering computer showing a code.
struct Joiner {
  Joiner(World& world) : rt(world.rt) {
    state->store = store.store;
    state->clock = clock;
    shell.state().manage(state);
    shell.state().manage(lan);
    shell.set_invoke_handler([this](app::Invoke invoke) {
      return app::dispatch_command(std::move(invoke), app::program_command_table(),
                                   [this]() -> runtime::Runtime& { return rt; });
    });
    shell.open_window("settings");
    shell.on_event("sync:paired", [this] { ++paired; });
    app::NodeConfig config;
    config.device_id = "laptop-id";
    config.name = "Laptop";
    config.private_key.fill(0x43);
    config.public_key = *noise::x25519_public(config.private_key);
    config.endpoint_secret.fill(0x33);
    config.directory = std::make_shared<app::PairedDirectory>(lan->paired_devices);
    auto started = run_to_end(rt, app::start_node(rt, world.net.host("192.168.1.30"), std::move(config)));
    if (!started || !*started) return;
    lan->running.emplace("laptop-id", std::move((*started)->events), std::move((*started)->node));
    std::lock_guard lock(lan->discovered_lock);
    lan->discovered_devices["desk-id"] = {world.node->endpoint->id().to_text(), world.node->endpoint->sockets(), "Desk",
                                          true};
  }
  ~Joiner() {
    app::stop_sync(*lan);
    for (int i = 0; i < 10; ++i) rt.advance(1s);
    std::error_code ignored;
    std::filesystem::remove_all(store.folder, ignored);
  }
  bool running() {
    std::lock_guard lock(lan->running_lock);
    return lan->running.has_value();
  }
  // The join's answer, the runtime moved on until it comes.
  std::optional<app::Answer> join(const std::string& code) {
    auto call = shell.invoke("settings", "sync_join_pairing", nlohmann::ordered_json{{"code", code}});
    for (int i = 0; i < 10000 && !call.answer(); ++i) {
      rt.run_until_idle();
      if (!call.answer()) rt.advance(1ms);
    }
    return call.answer();
  }
  // Ready for the next round: the desk shows a code as a computer not yet paired, a code drawn
  // again may be tried again, and nobody reading the nodes' events, their channels are emptied.
  void forget(World& world) {
    {
      std::unique_lock lock(lan->paired_devices->lock);
      lan->paired_devices->devices.clear();
    }
    {
      std::lock_guard lock(lan->tried_codes_lock);
      lan->tried_pairing_codes.clear();
    }
    for (app::SyncLan* each : {lan.get(), world.lan.get()}) {
      std::lock_guard lock(each->running_lock);
      if (each->running && each->running->node_events)
        while (each->running->node_events->try_receive()) {
        }
    }
  }

  runtime::Runtime& rt;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  bench::SyncBenchStore store = bench::open_sync_bench_store("offer-pairing-joiner", clock);
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>();
  std::shared_ptr<app::SyncLan> lan = std::make_shared<app::SyncLan>();
  app::HeadlessShell shell;
  int paired = 0;
};

void code_pairing_begin_to_paired_on_both(benchmark::State& state) {
  World world;
  if (!world.failure.empty()) return state.SkipWithError(world.failure.c_str());
  Joiner joiner(world);
  if (!joiner.running()) return state.SkipWithError("the second program's node did not start");
  for (auto _ : state) {
    const int offered = world.paired;
    const int joined = joiner.paired;
    auto view = app::begin_pairing_offer(world.parts, world.lan);
    if (!view) return state.SkipWithError("no offer");
    const std::string code = view->pairing->code;
    auto answer = joiner.join(code);
    if (!answer || !answer->ok) return state.SkipWithError(answer ? answer->text.c_str() : "no answer");
    world.rt.run_until_idle();
    if (world.paired != offered + 1 || joiner.paired != joined + 1)
      return state.SkipWithError("\"sync:paired\" did not come on both sides");
    state.PauseTiming();
    joiner.forget(world);
    state.ResumeTiming();
  }
}
BENCHMARK(code_pairing_begin_to_paired_on_both)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
