// The browser protocol's costs beside their floors. A 1 KB "fieldFocus" through
// parse_from_extension (read, decode, check) beside the bare JSON read of the same body: goal at
// most 1.3x. A 64 MiB frame read over a Unix-domain socket beside a raw read of the same bytes:
// goal at most 1.2x.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <variant>

#include <benchmark/benchmark.h>

#include "base/json/parse.h"
#include "browser_protocol/frame.h"
#include "browser_protocol/messages.h"

namespace {

using namespace qm::browser_protocol;

// A focused field whose texts bring the body to about 1 KB, each within its limit (200 bytes), so
// the message is read and accepted, not refused.
std::string field_focus_body() {
  const std::string label(200, 'l');
  const std::string id(200, 'i');
  const std::string name(200, 'n');
  const std::string form(200, 'f');
  return R"({"type":"fieldFocus","field":{"ref":17,"control":"edit","id":")" + id + R"(","label":")" + label +
         R"(","nameAttribute":")" + name + R"(","autocomplete":"email","form":")" + form +
         R"(","frame":"https://a.example","multiline":false,"empty":true,)" +
         R"("rect":{"x":120.5,"y":340,"width":280,"height":32,"scale":1.25}}})";
}

void parse_field_focus(benchmark::State& state) {
  const std::string body = field_focus_body();
  if (const auto message = parse_from_extension(body); !message || !std::holds_alternative<FieldFocus>(*message)) {
    state.SkipWithError("the field report does not read");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parse_from_extension(body));
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(parse_field_focus);

void bare_json_read(benchmark::State& state) {
  const std::string body = field_focus_body();
  // As the message parse reads: nesting limited, no positions.
  const qm::json::ParseOptions options{.max_depth = 128, .positions = false};
  for (auto _ : state) benchmark::DoNotOptimize(qm::json::parse(body, options));
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(bare_json_read);

constexpr std::size_t kBig = 64u << 20;

class SocketReader final : public ByteReader {
 public:
  explicit SocketReader(int fd) : fd_(fd) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    return static_cast<std::size_t>(n);
  }

 private:
  int fd_;
};

// A writer thread sends `head` and then 64 MiB; the reader takes them with `read`.
template <typename Read>
void over_socket(benchmark::State& state, bool with_head, Read read) {
  const std::string payload(kBig, 'x');
  const std::string head = with_head ? std::string("\x00\x00\x00\x04", 4) : std::string();
  for (auto _ : state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      state.SkipWithError("no socket pair");
      return;
    }
    std::thread writer([&] {
      std::string_view left = head;
      for (std::string_view part : {std::string_view(head), std::string_view(payload)}) {
        left = part;
        while (!left.empty()) {
          const ssize_t n = ::write(fds[1], left.data(), left.size());
          if (n <= 0) break;
          left.remove_prefix(static_cast<std::size_t>(n));
        }
      }
      ::close(fds[1]);
    });
    read(fds[0]);
    writer.join();
    ::close(fds[0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}

void frame_over_socket(benchmark::State& state) {
  over_socket(state, true, [](int fd) {
    SocketReader reader(fd);
    benchmark::DoNotOptimize(read_frame(reader, kIncomingFrameLimit));
  });
}
BENCHMARK(frame_over_socket)->Unit(benchmark::kMillisecond)->UseRealTime();

void raw_read_over_socket(benchmark::State& state) {
  over_socket(state, false, [](int fd) {
    std::string into(kBig, '\0');
    std::size_t got = 0;
    while (got < kBig) {
      const ssize_t n = ::read(fd, into.data() + got, kBig - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(into);
  });
}
BENCHMARK(raw_read_over_socket)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
