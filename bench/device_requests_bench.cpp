// Pin requests from a phone over a real encrypted store of 100,000 clips, 1,000 of them saved:
//   get_clip_floor   one get_clip per request, for the 1,000 saved clips: the least a request that
//                    finds its clip by id could cost
//   pin_requests     1,000 "pinRequest" messages (each a saved clip, pinned and unpinned in turn)
//                    through handle_device_message, each finding its clip in the device's feed;
//                    over_floor is its fastest run over the floor's
// cmake --build build/release --target device_requests_bench && build/release/bench/device_requests_bench

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/step_clock.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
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
};

std::unique_ptr<Fixture> made;
std::string failure;

Fixture* fixture(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto f = std::make_unique<Fixture>();
  char name[] = "/tmp/qm-requests-bench-XXXXXX";
  if (!mkdtemp(name)) failure = "no temporary folder";
  f->folder = name;
  auto cipher = std::make_shared<qm::ContentCipher>(qm::MasterKey::random());
  fs::create_directories(f->folder / "blobs");
  auto opened = qm::open_store(f->folder / "quillmere.db", cipher, f->clock);
  if (failure.empty() && (!opened || !(*opened)->migrate_and_index())) failure = "the store does not open";
  for (std::size_t i = 0; failure.empty() && i < kClips; ++i) {
    qm::CapturedClip clip;
    const std::string content = fmt::format("clip number {} of the requests bench", i);
    clip.content = qm::Bytes(content.begin(), content.end());
    clip.size_bytes = content.size();
    clip.source_app = "Program";
    auto stored = (*opened)->insert_captured(std::move(clip));
    if (!stored) failure = stored.error().text();
  }
  if (failure.empty()) {
    auto locked = (*opened)->lock();
    if (!locked.db().execute_batch(fmt::format("UPDATE clips SET saved = 1 WHERE rowid % {} = 0", kSavedEvery)))
      failure = "the saved clips cannot be set";
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  f->store = *opened;
  f->relay.blobs = std::make_shared<qm::BlobFiles>(f->folder / "blobs", cipher);
  f->relay.peers.emplace("phone", qm::PeerState{10, {}, {}, {}, {}, {}});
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

void get_clip_floor(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kRequests; ++i) {
      auto clip = f->store->get_clip(f->ids[i]);
      benchmark::DoNotOptimize(clip);
    }
    best = std::min(best, seconds_since(start));
  }
  f->floor_seconds = best;
  state.counters["best_ms"] = best * 1000;
}

void pin_requests(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  bool pinned = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kRequests; ++i) {
      auto outcome = qm::handle_device_message(f->relay, *f->store, "desk", "phone", "Phone",
                                               qm::sync::PinRequest{f->keys[i], pinned}, f->clock->now_ms(), f->share);
      if (!outcome || !outcome->clips_changed) {
        state.SkipWithError("a pin request was not carried out");
        return;
      }
    }
    best = std::min(best, seconds_since(start));
    pinned = !pinned;
  }
  state.counters["best_ms"] = best * 1000;
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
}

}  // namespace

BENCHMARK(get_clip_floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(pin_requests)->Unit(benchmark::kMillisecond)->Iterations(2);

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
