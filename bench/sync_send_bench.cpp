// From a send to the other node's MessageReceived for a 1 KiB message: `exchange_with_timeout`
// into the session's queue, the writer's encryption and frames, the other node's reader and its
// event, beside the bare frame round trip over the same streams (goal: within 1.5 times).
// Median and p99 of each iteration's time. The two nodes are joined by in-memory streams of the
// transport port with no latency: the simulated network is a test helper, and the network's cost
// is the same for both.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/bounded_channel.h"
#include "runtime/oneshot_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_session.h"
#include "sync_lan/stream_frame.h"
#include "sync_protocol/transport/message_transport.h"
#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/parts/content_digest.h"
#include "sync_protocol/protocol_constants.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;
using Clock = std::chrono::steady_clock;

// One direction of a stream: each write is a chunk the reader waits for.
struct Pipe {
  explicit Pipe(runtime::BoundedChannel<Bytes> channel)
      : sender(std::move(channel.sender)), receiver(std::move(channel.receiver)) {}
  runtime::BoundedSender<Bytes> sender;
  runtime::BoundedReceiver<Bytes> receiver;
};

class PipeSend final : public SendStream {
 public:
  explicit PipeSend(std::shared_ptr<Pipe> pipe) : pipe_(std::move(pipe)) {}
  Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) override {
    Bytes chunk(bytes.begin(), bytes.end());
    (void)co_await pipe_->sender.send(std::move(chunk));
    co_return bytes.size();
  }
  std::expected<void, StreamError> finish() override { return {}; }
  void reset(std::uint64_t) override {}

 private:
  std::shared_ptr<Pipe> pipe_;
};

class PipeRecv final : public RecvStream {
 public:
  explicit PipeRecv(std::shared_ptr<Pipe> pipe) : pipe_(std::move(pipe)) {}
  Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t> into) override {
    if (at_ == held_.size()) {
      auto next = co_await pipe_->receiver.receive();
      if (!next) co_return std::size_t{0};
      held_ = std::move(*next);
      at_ = 0;
    }
    const std::size_t n = std::min(into.size(), held_.size() - at_);
    std::memcpy(into.data(), held_.data() + at_, n);
    at_ += n;
    co_return n;
  }
  void stop(std::uint64_t) override {}

 private:
  std::shared_ptr<Pipe> pipe_;
  Bytes held_;
  std::size_t at_ = 0;
};

// A path watch with nothing to tell: it waits until its task is stopped.
class QuietWatch final : public PathWatch {
 public:
  Task<std::optional<PathNotice>> next() override {
    (void)co_await never_.receiver.receive();
    co_return std::nullopt;
  }

 private:
  runtime::OneshotChannel<bool> never_ = runtime::make_oneshot_channel<bool>();
};

class PipeConnection final : public Connection {
 public:
  explicit PipeConnection(EndpointId remote) : remote_(remote) {}
  EndpointId remote_endpoint_id() const override { return remote_; }
  std::string alpn() const override { return "quillmere/sync/1"; }
  std::optional<SocketAddress> remote_address() const override { return SocketAddress{"192.168.1.20", 5000}; }
  Task<std::expected<BiStream, CloseReason>> open_bi() override { co_return std::unexpected(CloseReason{}); }
  Task<std::expected<BiStream, CloseReason>> accept_bi() override { co_return std::unexpected(CloseReason{}); }
  std::expected<void, CloseReason> close(std::uint64_t, std::string_view) override { return {}; }
  std::optional<CloseReason> close_reason() const override { return std::nullopt; }
  Task<CloseReason> closed() override { co_return CloseReason{}; }
  std::vector<TransportPath> paths() const override {
    return {{TransportPath::Kind::Direct, {"192.168.1.20", 5000}, {}}};
  }
  std::unique_ptr<PathWatch> watch_paths() override { return std::make_unique<QuietWatch>(); }

 private:
  EndpointId remote_;
};

// One paired device as a node's directory knows it.
class OneDevice final : public DeviceDirectory, public sync_protocol::PairedDevices {
 public:
  OneDevice(std::string id, noise::Key key, EndpointId endpoint)
      : id_(std::move(id)), key_(key), endpoint_(endpoint) {}
  std::optional<noise::Key> public_key_of(std::string_view id) const override {
    return id == id_ ? std::optional(key_) : std::nullopt;
  }
  std::optional<std::string> device_id_of_key(const noise::Key& key) const override {
    return key == key_ ? std::optional(id_) : std::nullopt;
  }
  std::optional<std::string> device_id_of_endpoint(std::string_view text) const override {
    return text == endpoint_.to_text() ? std::optional(id_) : std::nullopt;
  }
  std::optional<DeviceAddress> address_of(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> device_for_key(const sync_protocol::StaticKey& key) const override {
    return device_id_of_key(key);
  }

 private:
  std::string id_;
  noise::Key key_;
  EndpointId endpoint_;
};

struct Side {
  std::shared_ptr<SyncNode> node;
  std::unique_ptr<runtime::BoundedReceiver<NodeEvent>> events;
  EndpointId endpoint;
};

Side make_side(runtime::Runtime& rt, std::string id, std::uint8_t seed) {
  Side side;
  side.node = std::make_shared<SyncNode>();
  side.node->device_id = std::move(id);
  side.node->runtime = &rt;
  side.node->private_key.fill(seed);
  side.node->public_key = *noise::x25519_public(side.node->private_key);
  auto channel = runtime::make_bounded_channel<NodeEvent>(kNodeEventCapacity);
  side.node->events = std::make_unique<runtime::BoundedSender<NodeEvent>>(std::move(channel.sender));
  side.events = std::make_unique<runtime::BoundedReceiver<NodeEvent>>(std::move(channel.receiver));
  side.endpoint.key.fill(seed);
  return side;
}

sync_protocol::Hello hello_of(const SyncNode& node) {
  return {sync_protocol::kProtocolVersion, sync_protocol::kMinProtocolVersion, own_device_info(node)};
}

Task<void> register_both(SessionStart a, SessionStart b) {
  auto first = co_await register_session(std::move(a));
  auto second = co_await register_session(std::move(b));
  benchmark::DoNotOptimize(first);
  benchmark::DoNotOptimize(second);
}

struct World {
  World() {
    desk.node->directory = std::make_shared<OneDevice>("phone-id", phone.node->public_key, phone.endpoint);
    auto phone_directory = std::make_shared<OneDevice>("desk-id", desk.node->public_key, desk.endpoint);
    phone.node->directory = phone_directory;
    auto opened = sync_protocol::open_session(desk.node->private_key, phone.node->public_key, hello_of(*desk.node));
    auto accepted = sync_protocol::accept_session(phone.node->private_key, opened->message, hello_of(*phone.node),
                                                  *phone_directory, "desk-id");
    auto finished = sync_protocol::finish_session_open(std::move(opened->pending), accepted->reply);
    SessionStart a = start(desk, "phone-id", desk_to_phone, phone_to_desk, std::move(finished->session));
    SessionStart b = start(phone, "desk-id", phone_to_desk, desk_to_phone, std::move(accepted->session));
    runtime::spawn(rt, register_both(std::move(a), std::move(b)));
    rt.run_until_idle();
    while (desk.events->try_receive()) {
    }
    while (phone.events->try_receive()) {
    }
  }
  ~World() {
    release_sync_node(*desk.node);
    release_sync_node(*phone.node);
    rt.run_until_idle();
  }

  // The side's end of the session the desk opened.
  SessionStart start(Side& own, std::string device_id, const std::shared_ptr<Pipe>& out,
                     const std::shared_ptr<Pipe>& in, sync_protocol::Session transport) {
    SessionStart s;
    s.send = std::make_unique<PipeSend>(out);
    s.device_id = std::move(device_id);
    s.initiator_id = "desk-id";
    s.name = "other";
    s.transport = std::move(transport);
    s.connection = std::make_shared<PipeConnection>(&own == &desk ? phone.endpoint : desk.endpoint);
    s.recv = std::make_unique<PipeRecv>(in);
    s.node = own.node;
    s.version = 10;
    return s;
  }

  runtime::Runtime rt{{.driven = true}};
  Side desk = make_side(rt, "desk-id", 0x41);
  Side phone = make_side(rt, "phone-id", 0x42);
  std::shared_ptr<Pipe> desk_to_phone = std::make_shared<Pipe>(runtime::make_bounded_channel<Bytes>(64));
  std::shared_ptr<Pipe> phone_to_desk = std::make_shared<Pipe>(runtime::make_bounded_channel<Bytes>(64));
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
    if (!event || !std::holds_alternative<MessageReceived>(*event)) state.SkipWithError("the message was lost");
  }
  report(state, micros);
}
BENCHMARK(send_to_message_received)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// What the message itself costs without the node: encoded and encrypted, decrypted and decoded.
void message_through_the_cipher(benchmark::State& state) {
  World world;
  const auto message = one_kib_message();
  auto opened = sync_protocol::open_session(world.desk.node->private_key, world.phone.node->public_key,
                                            hello_of(*world.desk.node));
  const OneDevice paired("desk-id", world.desk.node->public_key, world.desk.endpoint);
  auto accepted = sync_protocol::accept_session(world.phone.node->private_key, opened->message,
                                                hello_of(*world.phone.node), paired, "desk-id");
  auto finished = sync_protocol::finish_session_open(std::move(opened->pending), accepted->reply);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto began = Clock::now();
    auto frames = sync_protocol::write_message(finished->session, message);
    auto read = sync_protocol::read_message(accepted->session, frames->front());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    if (!read) state.SkipWithError("the message did not read");
    benchmark::DoNotOptimize(read);
  }
  report(state, micros);
}
BENCHMARK(message_through_the_cipher)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The floor: one frame of the same size written on one side's stream and read on the other's.
void bare_frame_round_trip(benchmark::State& state) {
  runtime::Runtime rt{{.driven = true}};
  auto pipe = std::make_shared<Pipe>(runtime::make_bounded_channel<Bytes>(64));
  PipeSend send(pipe);
  PipeRecv recv(pipe);
  PipeConnection connection{EndpointId{}};
  const Bytes payload(1024 + 64, 0x5A);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto began = Clock::now();
    runtime::spawn(rt, [](PipeConnection& c, PipeSend& s, PipeRecv& r, const Bytes& p) -> Task<void> {
      auto written = co_await write_stream_frame(c, s, p);
      auto read = co_await read_stream_frame(c, r);
      benchmark::DoNotOptimize(written);
      benchmark::DoNotOptimize(read);
    }(connection, send, recv, payload));
    rt.run_until_idle();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
  }
  report(state, micros);
}
BENCHMARK(bare_frame_round_trip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
