// Pin requests from a phone over a real encrypted store of 100,000 clips, 1,000 of them saved:
//   get_clip_floor   one get_clip per request, for the 1,000 saved clips: the least a request that
//                    finds its clip by id could cost
//   get_and_pin      get_clip and set_pinned per request: the floor with the store's own write
//   pin_requests     1,000 "pinRequest" messages (each a saved clip, pinned and unpinned in turn)
//                    through handle_device_message, each finding its clip in the device's kept
//                    feed (built once); over_floor is its fastest run over get_clip_floor's,
//                    over_write its fastest over get_and_pin's
// cmake --build build/release --target device_requests_bench && build/release/bench/device_requests_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/step_clock.h"
#include "bench/sync_bench_store.h"
#include "core/crypto/blob_files.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/device_messages.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kSavedEvery = 100;  // 1,000 saved
constexpr std::size_t kRequests = 1000;

struct Fixture {
  fs::path folder;
  std::shared_ptr<qm::bench::StepClock> clock = std::make_shared<qm::bench::StepClock>();
  std::shared_ptr<qm::SqliteClipStore> store;
  qm::SyncRelay relay;
  qm::ShareSettings share{std::nullopt, 30, false, true};
  std::vector<std::string> keys;  // the saved clips' keys, as the phone was offered them
  std::vector<qm::Id> ids;
  double floor_seconds = 0;
  double write_seconds = 0;
};

std::unique_ptr<Fixture> made;
std::string failure;

Fixture* fixture(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto f = std::make_unique<Fixture>();
  auto opened = qm::bench::open_sync_bench_store("requests", f->clock);
  f->folder = opened.folder;
  failure = opened.failure;
  for (std::size_t i = 0; failure.empty() && i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string content = fmt::format("clip number {} of the requests bench", i);
    clip.content = qm::Bytes(content.begin(), content.end());
    clip.size_bytes = content.size();
    clip.source_app = "Program";
    auto stored = opened.store->insert_captured(std::move(clip));
    if (!stored) failure = stored.error().text();
  }
  if (failure.empty()) {
    auto locked = opened.store->lock();
    if (!locked.db().execute_batch(fmt::format("UPDATE clips SET saved = 1 WHERE rowid % {} = 0", kSavedEvery)))
      failure = "the saved clips cannot be set";
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  f->store = opened.store;
  f->relay.blobs = opened.blobs;
  qm::PeerState phone;
  phone.protocol = 10;
  f->relay.peers.emplace("phone", std::move(phone));
  auto feed = qm::collect_feed_clips(*f->store, "desk", f->clock->now_ms(), f->share, 10,
                                     qm::PreviewContext{*f->relay.blobs, f->relay.previews});
  for (const auto& entry : feed.value_or(qm::Feed{})) {
    if (!entry.clip.saved) continue;
    f->keys.push_back(entry.clip.clip.key);
    f->ids.push_back(entry.clip_id);
  }
  if (f->keys.size() < kRequests) {
    state.SkipWithError("fewer saved clips offered than requests");
    return nullptr;
  }
  made = std::move(f);
  return made.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest run of `request` over the 1,000 clips (pinning on odd runs, unpinning on even
// ones); a negative time when a request failed, which skips the benchmark with `error`.
double best_run(benchmark::State& state, const std::function<bool(std::size_t, bool)>& request, const char* error) {
  double best = 1e9;
  bool pinned = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kRequests; ++i) {
      if (!request(i, pinned)) {
        state.SkipWithError(error);
        return -1;
      }
    }
    best = std::min(best, seconds_since(start));
    pinned = !pinned;
  }
  state.counters["best_ms"] = best * 1000;
  return best;
}

void get_clip_floor(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  f->floor_seconds = best_run(
      state,
      [&](std::size_t i, bool) {
        auto clip = f->store->get_clip(f->ids[i]);
        benchmark::DoNotOptimize(clip);
        return clip.has_value();
      },
      "a clip could not be read");
}

void get_and_pin(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  f->write_seconds = best_run(
      state,
      [&](std::size_t i, bool pinned) {
        auto clip = f->store->get_clip(f->ids[i]);
        benchmark::DoNotOptimize(clip);
        return clip && f->store->set_pinned(f->ids[i], pinned);
      },
      "a clip could not be pinned");
}

void pin_requests(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  const double best = best_run(
      state,
      [&](std::size_t i, bool pinned) {
        auto outcome = qm::handle_device_message(f->relay, *f->store, "desk", "phone", "Phone",
                                                 qm::sync::PinRequest{f->keys[i], pinned}, f->clock->now_ms(),
                                                 f->share);
        return outcome && outcome->clips_changed;
      },
      "a pin request was not carried out");
  if (best < 0) return;
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
  if (f->write_seconds > 0) state.counters["over_write"] = best / f->write_seconds;
}

}  // namespace

BENCHMARK(get_clip_floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(get_and_pin)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(pin_requests)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    std::error_code ignored;
    fs::remove_all(made->folder, ignored);
  }
  return 0;
}
