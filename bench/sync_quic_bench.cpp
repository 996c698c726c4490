// The QUIC transport on loopback: from a dial to the other side's first frame (goal: under
// 5 ms), and 10,000 clip-sized frames over one stream beside the same bytes written raw.

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/quic_transport/quic_transport.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/p2p_transport.h"
#include "sync_lan/stream_frame.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;

constexpr const char* kAlpn = "quillmere/sync/1";
constexpr std::size_t kClips = 10'000;
constexpr std::size_t kClipBytes = 600;  // a text clip with its record, sealed

template <typename T>
Task<void> deliver(Task<T> task, std::shared_ptr<std::promise<T>> out) {
  auto value = co_await std::move(task);
  out->set_value(std::move(value));
}

template <typename T>
T run_on(runtime::Runtime& rt, Task<T> task) {
  auto out = std::make_shared<std::promise<T>>();
  auto future = out->get_future();
  runtime::spawn(rt, deliver(std::move(task), out));
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) std::abort();
  return future.get();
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
  std::shared_ptr<Connection> dialer;
  std::shared_ptr<Connection> acceptor;
};

Task<std::shared_ptr<Connection>> accept_connection(std::shared_ptr<Endpoint> endpoint) {
  auto incoming = co_await endpoint->accept();
  auto accepted = co_await incoming->accept();
  co_return accepted ? *accepted : nullptr;
}

Connected& connected() {
  static Connected made = [] {
    auto& w = world();
    auto out = std::make_shared<std::promise<std::shared_ptr<Connection>>>();
    auto accepted = out->get_future();
    runtime::spawn(w.rt, deliver(accept_connection(w.acceptor), out));
    auto dialed = run_on(w.rt, w.dialer->connect({w.acceptor->id(), std::nullopt, w.acceptor->sockets()}, kAlpn));
    if (!dialed) std::abort();
    return Connected{*dialed, accepted.get()};
  }();
  return made;
}

// Writes the clips as frames (or the same bytes in one write) on a new stream and waits until
// the other side has read them all.
Task<std::size_t> send_clips(std::shared_ptr<Connection> connection, bool framed) {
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
  (void)stream->send->finish();
  std::array<std::uint8_t, 8> ack{};
  auto got = co_await stream->recv->read(ack);
  co_return got ? *got : 0;
}

Task<bool> receive_clips(std::shared_ptr<Connection> connection, bool framed) {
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
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      auto got = co_await stream->recv->read(buffer);
      if (!got) co_return false;
      if (*got == 0) break;
      total += *got;
    }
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

}  // namespace

BENCHMARK_MAIN();
