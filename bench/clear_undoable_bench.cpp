// The undoable clear of the history at 10,000 and 100,000 unsaved clips, beside the store's bare
// clear_history on the same database:
//   floor      store->clear_history(true): one DELETE, nothing kept
//   undoable   the undoable clear's blocking part (unsaved_ids, then one remove_clip
//              transaction per clip into one undo batch, the queue, thumbnails and payload
//              files tidied), the whole batch held in memory for the undo
// Each measurement runs in a child process on its own copy of the seeded database; its counters
// are the resident high-water mark while the step ran (peak_MiB, the mark reset at the step's
// start) and that mark above the memory the step started with (growth_MiB: the undo batch held
// in memory). The ratio rows set each figure beside its floor. Three repetitions.
// cmake --build build/release --target clear_undoable_bench && build/release/bench/clear_undoable_bench

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/state/app_state.h"
#include "bench/child_process.h"
#include "bench/synthetic_clips.h"
#include "core/capture/pending_deletions.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/queue/paste_queue.h"
#include "core/store/payload_removals.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace qm;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::shared_ptr<SqliteClipStore> open_copy(const fs::path& seeded, const fs::path& dir,
                                           const std::shared_ptr<const ContentCipher>& cipher,
                                           const std::shared_ptr<const Clock>& clock) {
  fs::remove_all(dir);
  fs::create_directories(dir / "blobs");
  fs::copy_file(seeded, dir / "quillmere.db");
  auto store = open_store(dir / "quillmere.db", cipher, clock);
  if (!store || !(*store)->migrate_and_index()) std::_Exit(2);
  return *store;
}

struct Measured {
  double ms = 0;
  double peak_mib = 0;    // the resident high-water mark while the step ran
  double growth_mib = 0;  // that mark above the resident memory at the step's start
};

// Times `step` with the resident high-water mark reset at its start ("5" into clear_refs), so
// that opening the copy and rebuilding its index count nothing.
template <class Step>
Measured measured_step(Step step) {
  bench::reset_peak_memory();
  Measured out;
  const double before = bench::status_mib("VmRSS");
  const auto t0 = Steady::now();
  step();
  out.ms = ms_since(t0);
  out.peak_mib = bench::status_mib("VmHWM");
  out.growth_mib = out.peak_mib - before;
  return out;
}

struct Bench {
  fs::path root;
  std::shared_ptr<const ContentCipher> cipher = std::make_shared<const ContentCipher>(MasterKey::random());
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  // Every figure of a size, by name, for the ratios.
  std::map<std::pair<std::size_t, std::string>, Measured> best;
};

Bench& bench_state() {
  static Bench bench;
  return bench;
}

// The seeded database of `clips` unsaved clips, filled once through the capture insert, in a
// child process: what the filling kept in memory is not counted in the measurements' peaks.
fs::path seeded(std::size_t clips) {
  Bench& b = bench_state();
  const fs::path db = b.root / fmt::format("seeded-{}", clips) / "quillmere.db";
  if (fs::exists(db)) return db;
  (void)bench::in_child([&] {
    fs::create_directories(db.parent_path());
    auto store = open_store(db, b.cipher, b.clock);
    if (!store || !(*store)->migrate_and_index()) std::_Exit(1);
    bench::ClipSource source(61);
    while ((*store)->count_clips().value_or(0) < clips) (void)(*store)->insert_captured(source.next());
    return Measured{};
  });
  return db;
}

Measured floor_clear(std::size_t clips) {
  Bench& b = bench_state();
  auto store = open_copy(seeded(clips), b.root / "floor", b.cipher, b.clock);
  return measured_step([&] {
    if (!store->clear_history(true)) std::_Exit(3);
  });
}

Measured undoable_clear(std::size_t clips) {
  Bench& b = bench_state();
  app::AppState state;
  state.store = open_copy(seeded(clips), b.root / "undoable", b.cipher, b.clock);
  state.clock = b.clock;
  state.blob_files = std::make_shared<BlobFiles>(b.root / "undoable" / "blobs", b.cipher);
  state.deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state.blob_files, state.store);
  state.paste_queue = std::make_shared<PasteQueue>();
  app::CaptureRecord capture;
  capture.data_dir = b.root / "undoable";
  capture.pending_deletions = std::make_shared<PendingDeletions>();
  return measured_step([&] {
    auto ids = state.store->unsaved_ids();
    if (!ids) std::_Exit(3);
    const app::ClipsDeleted deleted = app::delete_clips_and_tidy(state, capture, *ids);
    if (deleted.deleted != clips || deleted.undoable != clips) std::_Exit(4);
  });
}

void measure(benchmark::State& state, std::size_t clips, const char* what, Measured (*work)(std::size_t)) {
  (void)seeded(clips);  // seeded before the first iteration, outside its time
  Measured m;
  for (auto _ : state) {
    m = bench::in_child([&] { return work(clips); });
    state.SetIterationTime(m.ms / 1000.0);
  }
  state.counters["peak_MiB"] = m.peak_mib;
  state.counters["growth_MiB"] = m.growth_mib;
  Measured& best = bench_state().best[{clips, what}];
  if (best.ms == 0 || m.ms < best.ms) best.ms = m.ms;
  best.peak_mib = best.peak_mib == 0 ? m.peak_mib : std::min(best.peak_mib, m.peak_mib);
  best.growth_mib = best.growth_mib == 0 ? m.growth_mib : std::min(best.growth_mib, m.growth_mib);
}

// The best undoable clear over the best floor: the time's ratio and the peak memory above it.
void over_floor(benchmark::State& state, std::size_t clips) {
  for (auto _ : state) state.SetIterationTime(0);
  const Measured floor = bench_state().best[{clips, "floor"}];
  const Measured undoable = bench_state().best[{clips, "undoable"}];
  state.counters["time_over_floor"] = floor.ms > 0 ? undoable.ms / floor.ms : 0;
  state.counters["peak_MiB_over_floor"] = undoable.peak_mib - floor.peak_mib;
  state.counters["growth_MiB_over_floor"] = undoable.growth_mib - floor.growth_mib;
}

}  // namespace

int main(int argc, char** argv) {
  char root_template[] = "/tmp/quillmere-clear-undoable-bench-XXXXXX";
  bench_state().root = ::mkdtemp(root_template);
  for (std::size_t clips : {std::size_t{10'000}, std::size_t{100'000}}) {
    benchmark::RegisterBenchmark(fmt::format("clear/{}/floor_store_clear_history", clips).c_str(), measure, clips,
                                 "floor", floor_clear)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(fmt::format("clear/{}/clear_history_undoable", clips).c_str(), measure, clips,
                                 "undoable", undoable_clear)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(fmt::format("clear/{}/undoable_over_floor", clips).c_str(), over_floor, clips)
        ->Iterations(1)
        ->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(bench_state().root, ignored);
  return 0;
}
