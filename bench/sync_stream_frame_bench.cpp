// Frames through write_stream_frame / read_stream_frame (goal: within 1.2 times the raw stream
// writes and exact reads of the same bytes), 100,000 frames of 1 KiB and of 65535 bytes. The
// stream is an in-memory pipe of the transport port, so the figure is the framing's own cost:
// the network's is the same for both.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/p2p_transport.h"
#include "sync_lan/stream_frame.h"

namespace {

using namespace qm;
using namespace qm::sync_lan;
using runtime::Task;

// Both ends of one direction of a stream: what is written waits in memory for the reader.
struct Pipe {
  std::vector<std::uint8_t> bytes;
  std::size_t read_at = 0;
};

class PipeSend final : public SendStream {
 public:
  explicit PipeSend(Pipe& pipe) : pipe_(pipe) {}
  Task<std::expected<std::size_t, StreamError>> write(std::span<const std::uint8_t> bytes) override {
    pipe_.bytes.insert(pipe_.bytes.end(), bytes.begin(), bytes.end());
    co_return bytes.size();
  }
  std::expected<void, StreamError> finish() override { return {}; }
  void reset(std::uint64_t) override {}

 private:
  Pipe& pipe_;
};

class PipeRecv final : public RecvStream {
 public:
  explicit PipeRecv(Pipe& pipe) : pipe_(pipe) {}
  Task<std::expected<std::size_t, StreamError>> read(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min(into.size(), pipe_.bytes.size() - pipe_.read_at);
    std::memcpy(into.data(), pipe_.bytes.data() + pipe_.read_at, n);
    pipe_.read_at += n;
    if (pipe_.read_at == pipe_.bytes.size()) {
      pipe_.bytes.clear();
      pipe_.read_at = 0;
    }
    co_return n;
  }
  void stop(std::uint64_t) override {}

 private:
  Pipe& pipe_;
};

// A connection that stays open: the frames ask it only why it closed, which they never need here.
class OpenConnection final : public Connection {
 public:
  EndpointId remote_endpoint_id() const override { return {}; }
  std::string alpn() const override { return "quillmere/sync/1"; }
  std::optional<SocketAddress> remote_address() const override { return std::nullopt; }
  Task<std::expected<BiStream, CloseReason>> open_bi() override { co_return std::unexpected(CloseReason{}); }
  Task<std::expected<BiStream, CloseReason>> accept_bi() override { co_return std::unexpected(CloseReason{}); }
  std::expected<void, CloseReason> close(std::uint64_t, std::string_view) override { return {}; }
  std::optional<CloseReason> close_reason() const override { return std::nullopt; }
  Task<CloseReason> closed() override { co_return CloseReason{}; }
  std::vector<TransportPath> paths() const override { return {}; }
  std::unique_ptr<PathWatch> watch_paths() override { return nullptr; }
};

Task<void> frames(benchmark::State& state, std::size_t size) {
  Pipe pipe;
  PipeSend send(pipe);
  PipeRecv recv(pipe);
  OpenConnection connection;
  const Bytes payload(size, 0x5A);
  for (auto _ : state) {
    auto written = co_await write_stream_frame(connection, send, payload);
    auto read = co_await read_stream_frame(connection, recv);
    if (!written || !read || !*read || (*read)->size() != size) state.SkipWithError("a frame was lost");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size + 4)));
}

// The floor: the same bytes written as one buffer and read back exactly, into a fresh buffer each
// time as a frame's payload is.
Task<void> raw(benchmark::State& state, std::size_t size) {
  Pipe pipe;
  PipeSend send(pipe);
  PipeRecv recv(pipe);
  const Bytes wire(size + 4, 0x5A);
  for (auto _ : state) {
    auto written = co_await send.write_all(wire);
    std::array<std::uint8_t, 4> prefix{};
    auto head = co_await recv.read_exact(prefix);
    Bytes body(size);
    auto read = co_await recv.read_exact(body);
    if (!written || !head || !read) state.SkipWithError("bytes were lost");
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size + 4)));
}

void run(benchmark::State& state, Task<void> (*body)(benchmark::State&, std::size_t)) {
  runtime::Runtime rt{{.driven = true}};
  runtime::spawn(rt, body(state, static_cast<std::size_t>(state.range(0))));
  rt.run_until_idle();
}

void stream_frames(benchmark::State& state) { run(state, frames); }
void raw_stream_writes(benchmark::State& state) { run(state, raw); }

BENCHMARK(stream_frames)->Arg(1024)->Arg(65535)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_stream_writes)->Arg(1024)->Arg(65535)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
