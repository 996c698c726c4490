// An item of 1 GiB sent in parts from a file and joined into another (send_item_parts, base64 both
// ways, PartJoiner writing through and hashing), beside its floor: sha256sum of the file plus a
// plain copy of it (goal within 1.5x). The peak memory the transfer added is reported: it stays
// near the few part buffers whatever the size.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "sync_protocol/parts/item_parts.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kItemBytes = 1ull << 30;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qm_parts_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream out(d / "item", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 7);
    for (std::uint64_t written = 0; written < kItemBytes; written += block.size()) out.write(block.data(), block.size());
    return d;
  }();
  return dir;
}

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void parts_file_to_file(benchmark::State& state) {
  const fs::path item = folder() / "item";
  const long before = peak_rss_kib();
  for (auto _ : state) {
    const int in = ::open(item.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((folder() / "joined").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    qm::sync::PartJoiner joiner(out, "k", 0, std::nullopt);
    auto source = [in](std::span<std::uint8_t> into) -> std::expected<std::size_t, std::error_code> {
      const ssize_t n = ::read(in, into.data(), into.size());
      if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
      return static_cast<std::size_t>(n);
    };
    bool done = false;
    auto sent = qm::sync::send_item_parts("k", 0, source, [&](qm::sync::Part part) {
      auto accepted = qm::sync::accept_part(joiner, part);
      if (accepted && *accepted) done = true;
      return accepted.has_value();
    });
    ::close(in);
    if (!sent || !done) state.SkipWithError("the transfer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kItemBytes));
  state.counters["peak_rss_added_MiB"] = static_cast<double>(peak_rss_kib() - before) / 1024.0;
}
BENCHMARK(parts_file_to_file)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void floor_sha256sum_and_copy(benchmark::State& state) {
  const std::string item = (folder() / "item").string();
  const std::string command = "sha256sum '" + item + "' >/dev/null && cp '" + item + "' '" +
                              (folder() / "copied").string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum or cp failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kItemBytes));
}
BENCHMARK(floor_sha256sum_and_copy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(folder(), ignored);
  return 0;
}
