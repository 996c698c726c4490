// A clipboard change told to two devices of different protocols (9 and 10) over a real encrypted
// store of 100,000 clips, 1,000 of them saved, 100 of those pictures of 800 x 600:
//   feed_queries_floor   the feed's two select_clips queries alone (history and saved, every kind)
//   broadcast_cold       broadcast_clipboard_state with the preview cache emptied before each run:
//                        every picture in the history window read, hashed and scaled
//   broadcast_warm       the same with the cache kept: over_floor is its fastest run over the
//                        floor's (goal: at most 1.5)
// cmake --build build/release --target feed_broadcast_bench && build/release/bench/feed_broadcast_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/step_clock.h"
#include "bench/sync_bench_store.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/search/clip_query.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/sync_feed.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kClips = 100'000;
constexpr std::size_t kSavedEvery = 100;     // 1,000 saved
constexpr std::size_t kPictureEvery = 1000;  // 100 pictures, all saved, the newest also in the history window

struct Fixture {
  fs::path folder;
  std::shared_ptr<qm::bench::StepClock> clock = std::make_shared<qm::bench::StepClock>();
  std::shared_ptr<qm::SqliteClipStore> store;
  qm::SyncRelay relay;
  qm::ShareSettings share{std::nullopt, 30, false, true};
  qm::Id on_clipboard;
  double floor_seconds = 0;
};

std::unique_ptr<Fixture> made;
std::string failure;

Fixture* fixture(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto f = std::make_unique<Fixture>();
  auto opened = qm::bench::open_sync_bench_store("feed", f->clock);
  f->folder = opened.folder;
  failure = opened.failure;
  const auto png = qm::encode_png(800, 600, qm::Bytes(800 * 600 * 4, 0x5a));
  for (std::size_t i = 0; failure.empty() && i < kClips; ++i) {
    qm::CapturedClip clip;
    std::string content = fmt::format("clip number {} of the feed bench", i);
    if (i % kPictureEvery == kPictureEvery - 1) {
      const qm::Id id = qm::Id::random_v4();
      clip.kind = qm::ClipKind::Image;
      content = fmt::format("{{\"width\":800,\"height\":600,\"format\":\"png\",\"hash\":\"{}\"}}", i);
      auto path = opened.blobs->write_blob(id, *png);
      if (!path) failure = "a picture cannot be written";
      clip.blob_path = path.value_or("");
    }
    clip.content = qm::Bytes(content.begin(), content.end());
    clip.size_bytes = content.size();
    clip.source_app = "Program";
    auto stored = opened.store->insert_captured(std::move(clip));
    if (!stored) failure = stored.error().text();
    if (stored && i == kClips - 1) f->on_clipboard = stored->clip.id;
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
  for (std::uint16_t protocol : {9, 10}) {
    qm::PeerState peer;
    peer.protocol = protocol;
    peer.known_clips = qm::KnownClips{};
    f->relay.peers.emplace(fmt::format("device {}", protocol), std::move(peer));
  }
  made = std::move(f);
  return made.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void feed_queries_floor(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qm::ClipQuery history;
    history.saved = false;
    history.pinned = false;
    history.since = f->clock->now_ms() - 30ll * 86'400'000;
    history.order = qm::ClipOrder::Newest;
    history.limit = 100;
    qm::ClipQuery saved;
    saved.saved = true;
    saved.order = qm::ClipOrder::PinnedFirst;
    saved.limit = 100'000;
    auto a = qm::select_clips(*f->store, history);
    auto b = qm::select_clips(*f->store, saved);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    best = std::min(best, seconds_since(start));
  }
  f->floor_seconds = best;
  state.counters["best_ms"] = best * 1000;
}

void broadcast(benchmark::State& state, bool warm) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  std::size_t told = 0;
  for (auto _ : state) {
    if (!warm) f->relay.previews.entries.clear();
    for (auto& [id, peer] : f->relay.peers) peer.last_clipboard.reset();
    const auto start = std::chrono::steady_clock::now();
    auto sent = qm::broadcast_clipboard_state(f->relay, *f->store, "desk",
                                              {qm::ClipboardState::Kind::Clip, f->on_clipboard}, f->clock->now_ms(),
                                              f->share);
    best = std::min(best, seconds_since(start));
    if (!sent) {
      state.SkipWithError("the broadcast failed");
      return;
    }
    told = sent->size();
  }
  state.counters["best_ms"] = best * 1000;
  state.counters["devices_told"] = static_cast<double>(told);
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
}

void broadcast_cold(benchmark::State& state) { broadcast(state, false); }
void broadcast_warm(benchmark::State& state) { broadcast(state, true); }

}  // namespace

BENCHMARK(feed_queries_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(broadcast_cold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(broadcast_warm)->Unit(benchmark::kMillisecond)->Iterations(20);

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
