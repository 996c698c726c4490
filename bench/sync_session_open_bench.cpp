// Sessions opened with 200 paired devices: both sides' IK handshake, then `register_session`
// (the directory's checks, the table, the three tasks), beside the bare handshake (goal: within
// 1.5 times). Each device opens again and again, so every opening after the first replaces a
// session. The connection is an in-memory stand-in of the transport port whose waits never end
// until the tasks are stopped: the figure is the node's own cost, the network's being the same
// for both.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/oneshot_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_session.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/protocol_constants.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;

// A wait that ends only when its task is stopped or its sender goes.
struct Never {
  runtime::OneshotSender<bool> sender;
  runtime::OneshotReceiver<bool> receiver;
  static Never make() {
    auto channel = runtime::make_oneshot_channel<bool>();
    return {std::move(channel.sender), std::move(channel.receiver)};
  }
};

class IdleSend final : public SendStream {
 public:
  Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) override {
    co_return bytes.size();
  }
  std::expected<void, StreamError> finish() override { return {}; }
  void reset(std::uint64_t) override {}
};

class IdleRecv final : public RecvStream {
 public:
  Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t>) override {
    (void)co_await never_.receiver.receive();
    co_return std::size_t{0};
  }
  void stop(std::uint64_t) override {}

 private:
  Never never_ = Never::make();
};

class IdleWatch final : public PathWatch {
 public:
  Task<std::optional<PathNotice>> next() override {
    (void)co_await never_.receiver.receive();
    co_return std::nullopt;
  }

 private:
  Never never_ = Never::make();
};

class IdleConnection final : public Connection {
 public:
  explicit IdleConnection(EndpointId remote) : remote_(remote) {}
  EndpointId remote_endpoint_id() const override { return remote_; }
  std::string alpn() const override { return "quillmere/sync/1"; }
  std::optional<SocketAddress> remote_address() const override { return SocketAddress{"192.168.1.20", 5000}; }
  Task<std::expected<BiStream, CloseReason>> open_bi() override { co_return std::unexpected(CloseReason{}); }
  Task<std::expected<BiStream, CloseReason>> accept_bi() override { co_return std::unexpected(CloseReason{}); }
  std::expected<void, CloseReason> close(std::uint64_t code, std::string_view reason) override {
    if (reason_) return std::unexpected(*reason_);
    reason_ = CloseReason{CloseReason::Kind::LocallyClosed, code, std::string(reason)};
    return {};
  }
  std::optional<CloseReason> close_reason() const override { return reason_; }
  Task<CloseReason> closed() override { co_return reason_.value_or(CloseReason{}); }
  std::vector<TransportPath> paths() const override { return {{TransportPath::Kind::Direct, {"192.168.1.20", 5000}, {}}}; }
  std::unique_ptr<PathWatch> watch_paths() override { return std::make_unique<IdleWatch>(); }

 private:
  EndpointId remote_;
  std::optional<CloseReason> reason_;
};

class Directory final : public DeviceDirectory, public sync_protocol::PairedDevices {
 public:
  struct Device {
    std::string id;
    noise::Key private_key{};
    noise::Key public_key{};
    EndpointId endpoint;
  };
  std::optional<noise::Key> public_key_of(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> device_id_of_key(const noise::Key& key) const override {
    for (const auto& d : devices)
      if (d.public_key == key) return d.id;
    return std::nullopt;
  }
  std::optional<std::string> device_id_of_endpoint(std::string_view text) const override {
    for (const auto& d : devices)
      if (d.endpoint.to_text() == text) return d.id;
    return std::nullopt;
  }
  std::optional<DeviceAddress> address_of(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> device_for_key(const sync_protocol::StaticKey& key) const override {
    return device_id_of_key(key);
  }
  std::vector<Device> devices;
};

struct World {
  World() {
    node = std::make_shared<SyncNode>();
    node->device_id = "desk-id";
    node->runtime = &rt;
    node->private_key.fill(0x41);
    node->public_key = *noise::x25519_public(node->private_key);
    node->directory = directory;
    for (int i = 0; i < 200; ++i) {
      Directory::Device d;
      d.id = "device-" + std::to_string(i);
      d.private_key.fill(static_cast<std::uint8_t>(i + 1));
      d.private_key[1] = 0x77;
      d.public_key = *noise::x25519_public(d.private_key);
      d.endpoint.key[0] = static_cast<std::uint8_t>(i);
      d.endpoint.key[1] = 0xEE;
      directory->devices.push_back(std::move(d));
    }
    hello = {sync_protocol::kProtocolVersion, sync_protocol::kMinProtocolVersion, own_device_info(*node)};
  }
  ~World() {
    release_sync_node(*node);
    rt.run_until_idle();
  }

  // Both sides' handshake for device `i`: the responder's session.
  sync_protocol::AcceptedSession handshake(const Directory::Device& device) {
    auto opened = sync_protocol::open_session(device.private_key, node->public_key, hello);
    auto accepted = sync_protocol::accept_session(node->private_key, opened->message, hello, *directory, device.id);
    auto finished = sync_protocol::finish_session_open(std::move(opened->pending), accepted->reply);
    benchmark::DoNotOptimize(finished);
    return std::move(*accepted);
  }

  runtime::Runtime rt{{.driven = true}};
  std::shared_ptr<Directory> directory = std::make_shared<Directory>();
  std::shared_ptr<SyncNode> node;
  sync_protocol::Hello hello;
};

void bare_handshakes(benchmark::State& state) {
  World world;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(world.handshake(world.directory->devices[i++ % 200]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_handshakes)->Unit(benchmark::kMicrosecond);

void sessions_opened(benchmark::State& state) {
  World world;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& device = world.directory->devices[i++ % 200];
    auto accepted = world.handshake(device);
    SessionStart start;
    start.send = std::make_unique<IdleSend>();
    start.device_id = device.id;
    start.initiator_id = device.id;
    start.name = "Phone";
    start.transport = std::move(accepted.session);
    start.connection = std::make_shared<IdleConnection>(device.endpoint);
    start.recv = std::make_unique<IdleRecv>();
    start.node = world.node;
    start.version = 10;
    runtime::spawn(world.rt, [](SessionStart s) -> Task<void> {
      auto registered = co_await register_session(std::move(s));
      benchmark::DoNotOptimize(registered);
    }(std::move(start)));
    world.rt.run_until_idle();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(sessions_opened)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
