// A copied clip worked out for ten connected devices of two classes (five of protocol 10, five of
// protocol 8) over a real encrypted store of 100,000 text clips, 1,000 of them saved:
//   feed_collection_floor  one feed collection (collect_feed_clips for protocol 10)
//   clip_to_ten_devices    a new clip stored (untimed), then the class feeds collected and every
//                          device's change worked out and recorded: the list `send_changes` gets,
//                          ten "clip" messages. over_floor is its fastest run over the floor's
//                          (goal: at most 1.3)
// cmake --build build/release --target sync_changes_bench && build/release/bench/sync_changes_bench

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/sync/device_sessions.h"
#include "bench/step_clock.h"
#include "bench/sync_bench_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/sync_feed.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kSavedEvery = 100;

struct Fixture {
  fs::path folder;
  std::shared_ptr<qm::bench::StepClock> clock = std::make_shared<qm::bench::StepClock>();
  std::shared_ptr<qm::SqliteClipStore> store;
  qm::SyncRelay relay;
  qm::OfferLimits limits{std::nullopt, 30, false, true};
  std::size_t copied = 0;
  double floor_seconds = 0;
};

std::unique_ptr<Fixture> made;
std::string failure;

bool copy_clip(Fixture& f, const std::string& text) {
  qm::CapturedClip clip;
  clip.content = qm::Bytes(text.begin(), text.end());
  clip.size_bytes = text.size();
  clip.source_app = "Program";
  auto stored = f.store->insert_captured(std::move(clip));
  if (!stored) failure = stored.error().text();
  return stored.has_value();
}

Fixture* fixture(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto f = std::make_unique<Fixture>();
  auto opened = qm::bench::open_sync_bench_store("changes", f->clock);
  f->folder = opened.folder;
  failure = opened.failure;
  f->store = opened.store;
  for (std::size_t i = 0; failure.empty() && i < kClips; ++i) copy_clip(*f, fmt::format("clip number {} of the bench", i));
  if (failure.empty()) {
    auto locked = f->store->lock();
    if (!locked.db().execute_batch(fmt::format("UPDATE clips SET saved = 1 WHERE rowid % {} = 0", kSavedEvery)))
      failure = "the saved clips cannot be set";
  }
  for (int i = 0; failure.empty() && i < 10; ++i) {
    qm::PeerState peer;
    peer.protocol = i < 5 ? 10 : 8;
    peer.known_clips = qm::KnownClips{};
    f->relay.peers.emplace(fmt::format("device {}", i), std::move(peer));
  }
  // Every device caught up: what it knows is the feed of now.
  if (failure.empty()) {
    auto feeds = qm::app::collect_class_feeds(f->relay, *f->store, "desk", f->clock->now_ms(), f->limits);
    if (!feeds) failure = feeds.error().text();
    else qm::app::diff_live_sessions(f->relay, *feeds, f->limits);
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  made = std::move(f);
  return made.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void feed_collection_floor(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto feed = qm::collect_feed_clips(*f->store, "desk", f->clock->now_ms(), f->limits, 10, std::nullopt);
    best = std::min(best, seconds_since(start));
    benchmark::DoNotOptimize(feed);
  }
  f->floor_seconds = best;
  state.counters["best_ms"] = best * 1000;
}

void clip_to_ten_devices(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  std::size_t clips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!copy_clip(*f, fmt::format("copied {}", f->copied++))) {
      state.SkipWithError(failure.c_str());
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto feeds = qm::app::collect_class_feeds(f->relay, *f->store, "desk", f->clock->now_ms(), f->limits);
    if (!feeds) {
      state.SkipWithError("the feeds could not be read");
      return;
    }
    auto pairs = qm::app::diff_live_sessions(f->relay, *feeds, f->limits);
    best = std::min(best, seconds_since(start));
    clips = 0;
    for (const auto& [device, message] : pairs) clips += std::holds_alternative<qm::sync::Clip>(message);
  }
  state.counters["best_ms"] = best * 1000;
  state.counters["clip_messages"] = static_cast<double>(clips);
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
}

}  // namespace

BENCHMARK(feed_collection_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(clip_to_ten_devices)->Unit(benchmark::kMillisecond)->Iterations(20);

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
