// The icon commands' work: site_icons for 200 kept hosts (every symbol in memory, as after the
// first request of a run) beside its floor, the same 200 lookups in a bare map with the data URLs
// copied into an answer; goal at most 3x the floor. And app_icons' snapshot while another program
// is being extracted for 2 s: the snapshot must not wait for the extraction.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/crypto/content_cipher.h"
#include "core/icons/app_icon_extractor.h"
#include "core/icons/app_icon_store.h"
#include "core/icons/image_mime.h"
#include "core/icons/site_icon_fetcher.h"
#include "core/icons/site_icon_store.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr int kHosts = 200;

struct NoFetcher final : SiteIconFetcher {
  FetchOutcome fetch_site_icon(std::string_view) override { return FetchFailure{}; }
  void stop() override {}
};

Bytes symbol(int n) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.resize(2'048, static_cast<std::uint8_t>(n));
  return png;
}

std::vector<std::string> hosts() {
  std::vector<std::string> names;
  for (int i = 0; i < kHosts; ++i) names.push_back("site-" + std::to_string(i) + ".example.com");
  return names;
}

fs::path bench_folder(const char* name) {
  fs::path folder = fs::temp_directory_path() / (std::string("quillmere-icons-bench-") + name + "-" +
                                                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  return folder;
}

void site_icons_200_kept(benchmark::State& state) {
  const fs::path folder = bench_folder("site");
  auto store = SiteIconStore::create({folder / "site-icons", std::make_shared<const ContentCipher>(MasterKey::random()),
                                      std::make_shared<NoFetcher>(), std::make_shared<SystemClock>(),
                                      [] { return true; }, [] { return true; }});
  const auto names = hosts();
  for (int i = 0; i < kHosts; ++i) store->site_icon_store(names[i], system_now_ms(), symbol(i));
  benchmark::DoNotOptimize(store->site_icon_sync(names, false));  // the files read once, as a run's first request
  for (auto _ : state) benchmark::DoNotOptimize(store->site_icon_sync(names, true));
  state.SetItemsProcessed(state.iterations() * kHosts);
  fs::remove_all(folder);
}
BENCHMARK(site_icons_200_kept);

void site_icons_floor_bare_map(benchmark::State& state) {
  const auto names = hosts();
  std::map<std::string, std::string, std::less<>> urls;
  for (int i = 0; i < kHosts; ++i) urls[names[i]] = image_data_url("image/png", symbol(i));
  for (auto _ : state) {
    std::vector<std::pair<std::string, std::string>> answer;
    for (const auto& name : names) {
      if (auto it = urls.find(name); it != urls.end()) answer.emplace_back(name, it->second);
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * kHosts);
}
BENCHMARK(site_icons_floor_bare_map);

// One program whose extraction takes two seconds; the others are quick.
struct SlowExtractor final : AppIconExtractor {
  std::optional<Bytes> app_icon_png(std::string_view path) const override {
    if (path.find("slow") != std::string_view::npos) std::this_thread::sleep_for(std::chrono::seconds(2));
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(1'500, 1);
    return png;
  }
  std::optional<TimeMs> program_written_at(std::string_view) const override { return std::nullopt; }
};

void app_icons_during_extraction(benchmark::State& state) {
  const fs::path folder = bench_folder("app");
  AppIconStore icons(folder / "icons", std::make_shared<SlowExtractor>());
  for (int i = 0; i < 64; ++i)
    icons.app_icon_for_process("Program " + std::to_string(i), "C:\\Apps\\p" + std::to_string(i) + ".exe");
  std::atomic<bool> done{false};
  std::thread extraction([&] {
    icons.app_icon_for_process("Slow", std::string("C:\\Apps\\slow.exe"));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the extraction is under way
  std::int64_t answered_during = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(icons.app_icons());
    if (!done) ++answered_during;
  }
  state.counters["answered_during_extraction"] = static_cast<double>(answered_during);
  extraction.join();
  fs::remove_all(folder);
}
BENCHMARK(app_icons_during_extraction)->Iterations(2'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
