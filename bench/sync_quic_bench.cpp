// The QUIC transport on loopback:
//   handshake_to_first_frame      from a dial to the other side's first frame (goal: under 5 ms)
//   ten_thousand_clips_as_frames  10,000 clip-sized frames over one stream, beside
//   the_same_bytes_raw            the same bytes written raw (goal: within 1.5x)
//   one_gib_over_quic             1 GiB over one stream, beside
//   one_gib_over_tcp              the same over a loopback TCP connection (its floor)
// and two sync nodes on it, the phone's session opened by its own dial, as near to two running
// programs as a benchmark stands:
//   clip_to_other_node            a text copied on the desk (stored in its encrypted store of 1,000
//                                 clips), its change worked out for the phone as the program does
//                                 and sent by the program's sender, to the clip message read off
//                                 the phone's node (goal: under 50 ms; the phone's own storing and
//                                 its "clips:changed" are not in it)
//   fetch_1gib_over_quic          a 1 GiB file served by the desk's fetch server, to the last part
//                                 read off the phone's node (encrypted, framed, read as messages)
// QM_FETCH_BENCH_MIB sets the fetched file's size (1024 by default).
// cmake --build build/release --target sync_quic_bench && build/release/bench/sync_quic_bench

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/sync/device_senders.h"
#include "app/sync/device_sessions.h"
#include "app/sync/device_work.h"
#include "app/sync/fetch_server.h"
#include "bench/step_clock.h"
#include "bench/sync_bench_nodes.h"
#include "bench/sync_bench_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/sync_feed.h"
#include "platform/quic_transport/quic_transport.h"
#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/p2p_transport.h"
#include "sync_lan/stream_frame.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;
using bench::BenchNode;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAlpn = "quillmere/sync/1";
constexpr std::size_t kClips = 10'000;
constexpr std::size_t kClipBytes = 600;  // a text clip with its record, sealed

template <typename T>
Task<void> deliver(Task<T> task, std::shared_ptr<std::promise<T>> out) {
  auto value = co_await std::move(task);
  out->set_value(std::move(value));
}

// The task's value; a task that has not ended after `limit` ends the benchmark.
template <typename T>
T run_on(runtime::Runtime& rt, Task<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto out = std::make_shared<std::promise<T>>();
  auto future = out->get_future();
  runtime::spawn(rt, deliver(std::move(task), out));
  if (future.wait_for(limit) != std::future_status::ready) std::abort();
  return future.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct World {
  World() : transport(platform::make_quic_transport(rt, {.bind_ip = "127.0.0.1"})) {
    for (std::uint8_t seed : {1, 2}) {
      EndpointOptions options;
      options.secret.fill(seed);
      options.alpns = {kAlpn};
      auto bound = run_on(rt, transport->bind(options));
      if (!bound) std::abort();
      (seed == 1 ? dialer : acceptor) = *bound;
    }
  }
  ~World() {
    dialer.reset();
    acceptor.reset();
    rt.shutdown();
  }
  runtime::Runtime rt{{.worker_threads = 2}};
  std::unique_ptr<P2pTransport> transport;
  std::shared_ptr<Endpoint> dialer;
  std::shared_ptr<Endpoint> acceptor;
};

World& world() {
  static World made;
  return made;
}

// The acceptor's side: the attempt, its handshake, the stream and its first frame.
Task<bool> accept_first_frame(std::shared_ptr<Endpoint> endpoint) {
  auto incoming = co_await endpoint->accept();
  if (!incoming) co_return false;
  auto accepted = co_await incoming->accept();
  if (!accepted) co_return false;
  auto connection = *accepted;
  auto stream = co_await connection->accept_bi();
  if (!stream) co_return false;
  auto frame = co_await read_stream_frame(*connection, *stream->recv);
  co_return frame && *frame;
}

Task<bool> dial_and_send(std::shared_ptr<Endpoint> from, DialAddress to) {
  auto connected = co_await from->connect(std::move(to), kAlpn);
  if (!connected) co_return false;
  auto connection = *connected;
  auto stream = co_await connection->open_bi();
  if (!stream) co_return false;
  const Bytes first(64, 1);
  auto written = co_await write_stream_frame(*connection, *stream->send, first);
  if (!written) co_return false;
  // Held until the other side has read it.
  auto ended = co_await connection->closed();
  (void)ended;
  co_return true;
}

void handshake_to_first_frame(benchmark::State& state) {
  auto& w = world();
  const DialAddress address{w.acceptor->id(), std::nullopt, w.acceptor->sockets()};
  for (auto _ : state) {
    auto out = std::make_shared<std::promise<bool>>();
    auto read = out->get_future();
    runtime::spawn(w.rt, deliver(accept_first_frame(w.acceptor), out));
    auto dialing = std::make_shared<std::promise<bool>>();
    auto dialed = dialing->get_future();
    runtime::spawn(w.rt, deliver(dial_and_send(w.dialer, address), dialing));
    if (!read.get()) state.SkipWithError("no first frame");
    // The acceptor's connection went with its task: the dialer's ends with code 0.
    dialed.wait();
  }
}
BENCHMARK(handshake_to_first_frame)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Connected {
  std::shared_ptr<sync_lan::Connection> dialer;
  std::shared_ptr<sync_lan::Connection> acceptor;
};

Task<std::shared_ptr<sync_lan::Connection>> accept_connection(std::shared_ptr<Endpoint> endpoint) {
  auto incoming = co_await endpoint->accept();
  auto accepted = co_await incoming->accept();
  co_return accepted ? *accepted : nullptr;
}

Connected& connected() {
  static Connected made = [] {
    auto& w = world();
    auto out = std::make_shared<std::promise<std::shared_ptr<sync_lan::Connection>>>();
    auto accepted = out->get_future();
    runtime::spawn(w.rt, deliver(accept_connection(w.acceptor), out));
    auto dialed = run_on(w.rt, w.dialer->connect({w.acceptor->id(), std::nullopt, w.acceptor->sockets()}, kAlpn));
    if (!dialed) std::abort();
    return Connected{*dialed, accepted.get()};
  }();
  return made;
}

// Ends the stream's send side and waits for the other side's ack; its length, 0 when none came.
Task<std::size_t> finish_and_read_ack(BiStream& stream) {
  (void)stream.send->finish();
  std::array<std::uint8_t, 8> ack{};
  auto got = co_await stream.recv->read(ack);
  co_return got ? *got : 0;
}

// Writes the clips as frames (or the same bytes in one write) on a new stream and waits until
// the other side has read them all.
Task<std::size_t> send_clips(std::shared_ptr<sync_lan::Connection> connection, bool framed) {
  auto stream = co_await connection->open_bi();
  if (!stream) co_return 0;
  const Bytes clip(kClipBytes, 7);
  if (framed) {
    for (std::size_t i = 0; i < kClips; ++i) {
      auto written = co_await write_stream_frame(*connection, *stream->send, clip);
      if (!written) co_return 0;
    }
  } else {
    const Bytes all(kClips * (kClipBytes + 2), 7);
    auto written = co_await stream->send->write_all(all);
    if (!written) co_return 0;
  }
  co_return co_await finish_and_read_ack(*stream);
}

// The stream's bytes up to its end, counted; none when it failed.
Task<std::optional<std::size_t>> read_to_end(RecvStream& recv) {
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::size_t total = 0;
  for (;;) {
    auto got = co_await recv.read(buffer);
    if (!got) co_return std::nullopt;
    if (*got == 0) co_return total;
    total += *got;
  }
}

Task<bool> receive_clips(std::shared_ptr<sync_lan::Connection> connection, bool framed) {
  auto stream = co_await connection->accept_bi();
  if (!stream) co_return false;
  std::size_t total = 0;
  if (framed) {
    for (;;) {
      auto frame = co_await read_stream_frame(*connection, *stream->recv);
      if (!frame) co_return false;
      if (!*frame) break;
      total += (*frame)->size() + 2;
    }
  } else {
    auto read = co_await read_to_end(*stream->recv);
    if (!read) co_return false;
    total = *read;
  }
  const Bytes ack{1};
  auto written = co_await stream->send->write_all(ack);
  co_return written && total == kClips * (kClipBytes + 2);
}

void transfer(benchmark::State& state, bool framed) {
  auto& w = world();
  auto& c = connected();
  for (auto _ : state) {
    auto out = std::make_shared<std::promise<bool>>();
    auto received = out->get_future();
    runtime::spawn(w.rt, deliver(receive_clips(c.acceptor, framed), out));
    const auto acked = run_on(w.rt, send_clips(c.dialer, framed));
    if (!received.get() || acked != 1) state.SkipWithError("the transfer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kClips * (kClipBytes + 2)));
}

void ten_thousand_clips_as_frames(benchmark::State& state) { transfer(state, true); }
void the_same_bytes_raw(benchmark::State& state) { transfer(state, false); }
BENCHMARK(ten_thousand_clips_as_frames)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(the_same_bytes_raw)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kGib = std::size_t{1} << 30;
constexpr std::size_t kChunk = std::size_t{1} << 20;

Task<std::size_t> send_gib(std::shared_ptr<sync_lan::Connection> connection) {
  auto stream = co_await connection->open_bi();
  if (!stream) co_return 0;
  const Bytes chunk(kChunk, 7);
  for (std::size_t sent = 0; sent < kGib; sent += kChunk) {
    auto written = co_await stream->send->write_all(chunk);
    if (!written) co_return 0;
  }
  co_return co_await finish_and_read_ack(*stream);
}

Task<bool> receive_gib(std::shared_ptr<sync_lan::Connection> connection) {
  auto stream = co_await connection->accept_bi();
  if (!stream) co_return false;
  auto total = co_await read_to_end(*stream->recv);
  const Bytes ack{1};
  auto written = co_await stream->send->write_all(ack);
  co_return written && total == kGib;
}

double tcp_floor_seconds = 0;

void one_gib_over_tcp(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return state.SkipWithError("no loopback TCP listener");
  double best = 1e9;
  for (auto _ : state) {
    std::size_t received = 0;
    std::thread reader([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      std::vector<char> buffer(256 * 1024);
      for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) received += static_cast<std::size_t>(n);
      (void)::send(fd, "a", 1, MSG_NOSIGNAL);
      ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::vector<char> chunk(kChunk, 7);
    for (std::size_t sent = 0; ok && sent < kGib; sent += kChunk) {
      for (std::size_t at = 0; ok && at < kChunk;) {
        const ssize_t n = ::send(fd, chunk.data() + at, kChunk - at, MSG_NOSIGNAL);
        ok = n > 0;
        if (ok) at += static_cast<std::size_t>(n);
      }
    }
    char ack = 0;
    ok = ok && ::shutdown(fd, SHUT_WR) == 0 && ::recv(fd, &ack, 1, 0) == 1;
    best = std::min(best, seconds_since(start));
    if (fd >= 0) ::close(fd);
    reader.join();
    if (!ok || received != kGib) state.SkipWithError("the TCP copy failed");
  }
  ::close(listener);
  tcp_floor_seconds = best;
  state.counters["best_s"] = best;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGib));
}

void one_gib_over_quic(benchmark::State& state) {
  auto& w = world();
  auto& c = connected();
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto out = std::make_shared<std::promise<bool>>();
    auto received = out->get_future();
    runtime::spawn(w.rt, deliver(receive_gib(c.acceptor), out));
    auto sent = std::make_shared<std::promise<std::size_t>>();
    auto acked = sent->get_future();
    runtime::spawn(w.rt, deliver(send_gib(c.dialer), sent));
    const bool whole = received.get();
    const std::size_t ack = acked.get();
    best = std::min(best, seconds_since(start));
    if (!whole || ack != 1) state.SkipWithError("the QUIC transfer failed");
  }
  state.counters["best_s"] = best;
  if (tcp_floor_seconds > 0) state.counters["over_tcp"] = best / tcp_floor_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kGib));
}
BENCHMARK(one_gib_over_tcp)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(one_gib_over_quic)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kStoredClips = 1'000;

Task<bool> bind(std::shared_ptr<qm::sync_lan::SyncNode> node) {
  auto bound = co_await qm::sync_lan::bind_endpoint(node, std::nullopt, 0);
  if (!bound) co_return false;
  std::lock_guard lock(node->endpoint_lock);
  node->endpoint = *bound;
  co_return true;
}

Task<bool> close(std::shared_ptr<qm::sync_lan::Endpoint> endpoint) {
  co_await endpoint->close();
  co_return true;
}

Task<std::optional<qm::sync_lan::NodeEvent>> next_event(qm::runtime::BoundedReceiver<qm::sync_lan::NodeEvent>* events) {
  co_return co_await events->receive();
}

// The phone's next message of type M, the node's other events passed over; none when the events
// ended.
template <typename M>
Task<std::optional<M>> next_message(qm::runtime::BoundedReceiver<qm::sync_lan::NodeEvent>* events) {
  while (auto event = co_await events->receive()) {
    auto* received = std::get_if<qm::sync_lan::MessageReceived>(&*event);
    if (!received) continue;
    if (auto* message = std::get_if<M>(&received->message)) co_return std::move(*message);
  }
  co_return std::nullopt;
}

// The parts' bytes up to the last one (from their base64 text's length: the phone's own decoding
// is not timed); none when a fetch failed or the events ended.
Task<std::optional<std::uint64_t>> read_parts(qm::runtime::BoundedReceiver<qm::sync_lan::NodeEvent>* events) {
  std::uint64_t received = 0;
  while (auto event = co_await events->receive()) {
    auto* message = std::get_if<qm::sync_lan::MessageReceived>(&*event);
    if (!message) continue;
    if (auto* part = std::get_if<qm::sync::Part>(&message->message)) {
      received += part->data.size() / 4 * 3;
      if (part->last) co_return received;
    } else if (std::holds_alternative<qm::sync::FetchFailed>(message->message)) {
      co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}

struct NodeWorld {
  qm::runtime::Runtime rt{{.worker_threads = 2}};
  std::unique_ptr<qm::sync_lan::P2pTransport> transport = qm::platform::make_quic_transport(rt, {.bind_ip = "127.0.0.1"});
  BenchNode desk;
  BenchNode phone;
  std::shared_ptr<qm::bench::StepClock> clock = std::make_shared<qm::bench::StepClock>();
  qm::bench::SyncBenchStore store;
  qm::SyncRelay relay;
  qm::OfferLimits limits{std::nullopt, 30, false, true};
  std::size_t copied = 0;
  std::string failure;

  NodeWorld() {
    desk = qm::bench::unbound_node(rt, *transport, "desk", 1);
    phone = qm::bench::unbound_node(rt, *transport, "phone", 2);
    if (!run_on(rt, bind(desk.node)) || !run_on(rt, bind(phone.node))) {
      failure = "a node could not bind";
      return;
    }
    qm::sync_lan::spawn_node_tasks(desk.node);
    qm::sync_lan::spawn_node_tasks(phone.node);
    qm::bench::know(*desk.directory, "phone", *phone.node);
    qm::bench::know(*phone.directory, "desk", *desk.node);
    (void)run_on(rt, qm::sync_lan::dial_device({"desk", desk.node->endpoint->sockets(), phone.node}));
    const auto opened = run_on(rt, next_event(desk.events.get()));
    if (!opened || !std::holds_alternative<qm::sync_lan::SessionOpened>(*opened)) {
      failure = "the phone's session did not open";
      return;
    }
    store = qm::bench::open_sync_bench_store("clip-over-quic", clock);
    if (!store.failure.empty()) {
      failure = store.failure;
      return;
    }
    for (std::size_t i = 0; failure.empty() && i < kStoredClips; ++i) copy(fmt::format("clip number {} of the bench", i));
    qm::PeerState peer;
    peer.protocol = 10;
    peer.known_clips = qm::KnownClips{};
    relay.peers.emplace("phone", std::move(peer));
    // Caught up: what the phone knows is the feed of now.
    if (failure.empty()) (void)work_out();
  }
  // The endpoints are closed and waited for before the runtime ends, as the program's exit does.
  ~NodeWorld() {
    for (BenchNode* node : {&desk, &phone}) {
      if (!node->node) continue;
      std::shared_ptr<qm::sync_lan::Endpoint> endpoint;
      {
        std::lock_guard lock(node->node->endpoint_lock);
        endpoint = node->node->endpoint;
      }
      if (endpoint) run_on(rt, close(std::move(endpoint)));
      // Gone before the runtime: the endpoint's timers stand on its services.
      *node = BenchNode{};
    }
    rt.shutdown();
    std::error_code ignored;
    if (!store.folder.empty()) fs::remove_all(store.folder, ignored);
  }

  bool copy(const std::string& text) {
    qm::CapturedClip clip;
    clip.content = qm::Bytes(text.begin(), text.end());
    clip.size_bytes = text.size();
    clip.source_app = "Program";
    auto stored = store.store->insert_captured(std::move(clip));
    if (!stored) failure = stored.error().text();
    return stored.has_value();
  }

  qm::app::OutgoingPairs work_out() {
    auto feeds = qm::app::collect_class_feeds(relay, *store.store, "desk", clock->now_ms(), limits);
    if (!feeds) {
      failure = feeds.error().text();
      return {};
    }
    return qm::app::diff_live_sessions(relay, *feeds, limits);
  }
};

NodeWorld& node_world() {
  static NodeWorld made;
  return made;
}

void clip_to_other_node(benchmark::State& state) {
  auto& w = node_world();
  if (!w.failure.empty()) return state.SkipWithError(w.failure.c_str());
  double best = 1e9;
  std::vector<double> times;
  for (auto _ : state) {
    const std::string text = fmt::format("copied {} on the desk", w.copied++);
    const auto start = std::chrono::steady_clock::now();
    if (!w.copy(text)) return state.SkipWithError(w.failure.c_str());
    auto pairs = w.work_out();
    if (pairs.empty()) return state.SkipWithError("the copy made no change for the phone");
    qm::runtime::spawn(w.rt, qm::app::send_changes(w.desk.node, std::move(pairs)));
    const auto clip = run_on(w.rt, next_message<qm::sync::Clip>(w.phone.events.get()));
    const double took = seconds_since(start);
    if (!clip) return state.SkipWithError("no clip reached the phone");
    best = std::min(best, took);
    times.push_back(took);
  }
  std::ranges::sort(times);
  state.counters["best_ms"] = best * 1000;
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2] * 1000;
}
BENCHMARK(clip_to_other_node)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void fetch_1gib_over_quic(benchmark::State& state) {
  auto& w = node_world();
  if (!w.failure.empty()) return state.SkipWithError(w.failure.c_str());
  const fs::path file = w.store.folder / "item";
  const char* mib = std::getenv("QM_FETCH_BENCH_MIB");
  const std::uint64_t bytes = std::uint64_t{mib ? std::strtoull(mib, nullptr, 10) : 1024} << 20;
  {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7919);
    for (std::uint64_t written = 0; written < bytes; written += block.size()) out.write(block.data(), block.size());
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(file, ignored);
      return state.SkipWithError("the file to fetch could not be written (is the disk full?)");
    }
  }
  double best = 1e9;
  std::uint64_t received = 0;
  for (auto _ : state) {
    auto work = std::make_shared<qm::app::DeviceWork>();
    auto queue = qm::runtime::make_bounded_channel<qm::app::FetchJob>(qm::app::kMaxActiveFetches);
    (void)queue.sender.try_send(qm::app::FetchJob{"item", 0, file});
    const auto start = std::chrono::steady_clock::now();
    qm::runtime::spawn(w.rt, qm::app::serve_fetches("phone", work, w.desk.node, std::move(queue.receiver)));
    const auto parts = run_on(w.rt, read_parts(w.phone.events.get()), 600s);
    best = std::min(best, seconds_since(start));
    if (!parts) return state.SkipWithError("the fetch failed");
    received = *parts;
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  state.counters["best_s"] = best;
  state.counters["mib_received"] = static_cast<double>(received >> 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * received));
}
BENCHMARK(fetch_1gib_over_quic)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
