// Sessions with paired devices over the simulated network (zero latency): this computer's node
// dials each of 200 paired device nodes in turn, the transport's handshake, both IK handshakes,
// the hellos and both sides' `register_session` included (every dial after the first to a
// device replaces its session), beside the bare IK handshake of both sides (goal: within 1.5
// times); and with 50 live sessions, one 1 KiB message from `exchange_with_timeout` to the other
// node's MessageReceived, median and p99.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/device_directory.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_event.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/testing/simulated_network.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/parts/content_digest.h"
#include "sync_protocol/protocol_constants.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 200;

struct Known {
  std::string id;
  noise::Key public_key{};
  std::string endpoint_id;
};

// The devices a node is paired with, each with its key and endpoint.
class Directory final : public DeviceDirectory, public sync_protocol::PairedDevices {
 public:
  std::optional<noise::Key> public_key_of(std::string_view id) const override {
    for (const auto& d : devices)
      if (d.id == id) return d.public_key;
    return std::nullopt;
  }
  std::optional<std::string> device_id_of_key(const noise::Key& key) const override {
    for (const auto& d : devices)
      if (d.public_key == key) return d.id;
    return std::nullopt;
  }
  std::optional<std::string> device_id_of_endpoint(std::string_view text) const override {
    for (const auto& d : devices)
      if (d.endpoint_id == text) return d.id;
    return std::nullopt;
  }
  std::optional<DeviceAddress> address_of(std::string_view id) const override {
    for (const auto& d : devices)
      if (d.id == id) return DeviceAddress{d.endpoint_id, std::nullopt};
    return std::nullopt;
  }
  std::optional<std::string> device_for_key(const sync_protocol::StaticKey& key) const override {
    return device_id_of_key(key);
  }
  std::vector<Known> devices;
};

EndpointSecret secret_of(int seed) {
  EndpointSecret secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(seed * 7 + i + 1);
  return secret;
}

struct Node {
  std::shared_ptr<SyncNode> node;
  SyncNodeOwner owner;
  std::shared_ptr<Directory> directory = std::make_shared<Directory>();
  std::unique_ptr<runtime::BoundedReceiver<NodeEvent>> events;
  std::string ip;

  void drain() {
    while (events->try_receive()) {
    }
  }
};

template <typename T>
std::optional<T> run_to_end(runtime::Runtime& rt, Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  runtime::spawn(rt, [](Task<T> t, std::shared_ptr<std::optional<T>> o) -> Task<void> {
    o->emplace(co_await std::move(t));
  }(std::move(task), out));
  rt.run_until_idle();
  return std::move(*out);
}

struct World {
  World() {
    net.set_default_conditions({.latency = std::chrono::milliseconds(0)});
    desk = make_node("desk-id", "192.168.1.10", 0, 0x41);
    for (int i = 0; i < kDevices; ++i) {
      devices.push_back(make_node("device-" + std::to_string(i),
                                  "192.168." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250), i + 1,
                                  static_cast<std::uint8_t>(i + 0x50)));
      Node& device = devices.back();
      desk.directory->devices.push_back({device.node->device_id, device.node->public_key, node_endpoint_id(*device.node)});
      device.directory->devices.push_back({"desk-id", desk.node->public_key, node_endpoint_id(*desk.node)});
    }
  }
  ~World() {
    desk.owner = {};
    for (auto& d : devices) d.owner = {};
    for (int i = 0; i < 20; ++i) rt.advance(std::chrono::seconds(1));
  }

  Node make_node(std::string id, std::string ip, int seed, std::uint8_t key) {
    Node made;
    made.ip = ip;
    made.node = std::make_shared<SyncNode>();
    SyncNode& node = *made.node;
    node.device_id = std::move(id);
    node.name = node.device_id;
    node.runtime = &rt;
    node.transport = &net.host(ip);
    node.endpoint_secret = secret_of(seed);
    node.private_key.fill(key);
    node.private_key[1] = 0x77;
    node.public_key = *noise::x25519_public(node.private_key);
    node.directory = made.directory;
    auto channel = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
    node.events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(channel.sender));
    made.events = std::make_unique<runtime::BoundedReceiver<NodeEvent>>(std::move(channel.receiver));
    made.owner = SyncNodeOwner(made.node);
    auto bound = run_to_end(rt, bind_endpoint(made.node, std::nullopt, 0));
    if (bound && *bound) {
      std::lock_guard lock(node.endpoint_lock);
      node.endpoint = **bound;
    }
    spawn_node_tasks(made.node);
    return made;
  }

  bool dial(Node& device) {
    DialRequest request{device.node->device_id, device.node->endpoint->sockets(), desk.node};
    auto result = run_to_end(rt, dial_device(std::move(request)));
    desk.drain();
    device.drain();
    return result && !result->not_paired && connected(device);
  }
  bool connected(const Node& device) {
    std::lock_guard lock(desk.node->session_lock);
    return desk.node->sessions.contains(device.node->device_id);
  }

  runtime::Runtime rt{{.driven = true}};
  SimulatedNetwork net{rt, 7};
  Node desk;
  std::vector<Node> devices;
};

void bare_handshakes(benchmark::State& state) {
  World world;
  const sync_protocol::Hello hello{sync_protocol::kProtocolVersion, sync_protocol::kMinProtocolVersion,
                                   own_device_info(*world.desk.node)};
  std::size_t i = 0;
  for (auto _ : state) {
    const Node& device = world.devices[i++ % kDevices];
    auto opened = sync_protocol::open_session(world.desk.node->private_key, device.node->public_key, hello);
    auto accepted = sync_protocol::accept_session(device.node->private_key, opened->message, hello,
                                                  *device.directory, "desk-id");
    auto finished = sync_protocol::finish_session_open(std::move(opened->pending), accepted->reply);
    benchmark::DoNotOptimize(finished);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_handshakes)->Unit(benchmark::kMicrosecond);

void sessions_opened_over_the_network(benchmark::State& state) {
  World world;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!world.dial(world.devices[i++ % kDevices])) return state.SkipWithError("a dial failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sessions_opened_over_the_network)->Unit(benchmark::kMicrosecond);

sync::Message one_kib_message() {
  sync::SyncClip clip;
  clip.origin = "desk-id";
  clip.copied_at = 1700000000000;
  clip.content = sync::TextContent{std::string(1024, 'q')};
  clip.key = sync::content_digest(clip.content);
  return sync::Clip{clip, {}, false};
}

void message_with_fifty_live_sessions(benchmark::State& state) {
  World world;
  for (int i = 0; i < 50; ++i)
    if (!world.dial(world.devices[i])) return state.SkipWithError("a dial failed");
  const auto message = one_kib_message();
  std::vector<double> micros;
  std::size_t i = 0;
  for (auto _ : state) {
    Node& device = world.devices[i++ % 50];
    const auto began = Clock::now();
    runtime::spawn(world.rt, [](std::shared_ptr<SyncNode> node, std::string id, sync::Message m) -> Task<void> {
      auto sent = co_await exchange_with_timeout(std::move(node), std::move(id), std::move(m));
      benchmark::DoNotOptimize(sent);
    }(world.desk.node, device.node->device_id, message));
    world.rt.run_until_idle();
    auto event = device.events->try_receive();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    if (!event || !std::holds_alternative<MessageReceived>(*event)) return state.SkipWithError("the message was lost");
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(message_with_fifty_live_sessions)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
