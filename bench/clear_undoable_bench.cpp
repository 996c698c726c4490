// The undoable clear of the history at 10,000 and 100,000 unsaved clips, beside the store's bare
// clear_history on the same database:
//   floor      store->clear_history(true): one DELETE, nothing kept
//   undoable   the undoable clear's blocking part (unsaved_ids, then one remove_clip
//              transaction per clip into one undo batch, the queue, thumbnails and payload
//              files tidied), the whole batch held in memory for the undo
// Each measurement runs in a child process on its own copy of the seeded database, so its peak
// resident memory (the child's maximum) is its own. Best and median of three.
// cmake --build build/release --target clear_undoable_bench && build/release/bench/clear_undoable_bench

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "app/capture/capture_state.h"
#include "app/capture/clip_deletions.h"
#include "app/state/app_state.h"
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

constexpr int kRounds = 3;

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
  double peak_mib = 0;  // the child's peak resident memory
};

// Runs `work` (which answers the milliseconds it took) in a child process.
template <class Work>
Measured in_child(Work work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const double ms = work();
    (void)!::write(pipe_fds[1], &ms, sizeof ms);
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  Measured out;
  if (::read(pipe_fds[0], &out.ms, sizeof out.ms) != sizeof out.ms) std::exit(1);
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  out.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return out;
}

void run_size(const fs::path& root, std::size_t clips, const std::shared_ptr<const ContentCipher>& cipher,
              const std::shared_ptr<const Clock>& clock) {
  const fs::path seeded = root / fmt::format("seeded-{}", clips) / "quillmere.db";
  {
    fs::create_directories(seeded.parent_path());
    auto store = open_store(seeded, cipher, clock);
    if (!store || !(*store)->migrate_and_index()) std::exit(1);
    bench::ClipSource source(61);
    const auto filling = Steady::now();
    while ((*store)->count_clips().value_or(0) < clips) (void)(*store)->insert_captured(source.next());
    fmt::print("seeded {} clips in {:.1f} s\n", (*store)->count_clips().value_or(0), ms_since(filling) / 1000);
  }
  std::vector<Measured> floor, undoable;
  for (int round = 0; round < kRounds; ++round) {
    floor.push_back(in_child([&] {
      auto store = open_copy(seeded, root / "floor", cipher, clock);
      const auto t0 = Steady::now();
      if (!store->clear_history(true)) std::_Exit(3);
      return ms_since(t0);
    }));
    undoable.push_back(in_child([&] {
      app::AppState state;
      state.store = open_copy(seeded, root / "undoable", cipher, clock);
      state.clock = clock;
      state.blob_files = std::make_shared<BlobFiles>(root / "undoable" / "blobs", cipher);
      state.deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state.blob_files, state.store);
      state.paste_queue = std::make_shared<PasteQueue>();
      app::CaptureState capture;
      capture.data_dir = root / "undoable";
      capture.pending_deletions = std::make_shared<PendingDeletions>();
      const auto t0 = Steady::now();
      auto ids = state.store->unsaved_ids();
      if (!ids) std::_Exit(3);
      const app::ClipsDeleted deleted = app::delete_clips_and_tidy(state, capture, *ids);
      const double ms = ms_since(t0);
      if (deleted.deleted != clips || deleted.undoable != clips) std::_Exit(4);
      return ms;
    }));
  }
  auto best = [](const std::vector<Measured>& v, auto field) {
    double b = v[0].*field;
    for (const Measured& m : v) b = std::min(b, m.*field);
    return b;
  };
  auto median = [](const std::vector<Measured>& v, auto field) {
    std::vector<double> values;
    for (const Measured& m : v) values.push_back(m.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  fmt::print("clear/{}: floor (store clear_history) best {:.1f} ms, median {:.1f} ms, peak {:.1f} MiB\n", clips,
             best(floor, &Measured::ms), median(floor, &Measured::ms), best(floor, &Measured::peak_mib));
  fmt::print("clear/{}: clear_history_undoable best {:.1f} ms, median {:.1f} ms, peak {:.1f} MiB\n", clips,
             best(undoable, &Measured::ms), median(undoable, &Measured::ms), best(undoable, &Measured::peak_mib));
  fmt::print("clear/{}: undoable over floor {:.1f}x in time, {:+.1f} MiB at peak\n", clips,
             best(undoable, &Measured::ms) / best(floor, &Measured::ms),
             best(undoable, &Measured::peak_mib) - best(floor, &Measured::peak_mib));
}

}  // namespace

int main() {
  char root_template[] = "/tmp/quillmere-clear-undoable-bench-XXXXXX";
  const fs::path root = ::mkdtemp(root_template);
  auto cipher = std::make_shared<const ContentCipher>(MasterKey::random());
  auto clock = std::make_shared<SystemClock>();
  for (std::size_t clips : {std::size_t{10'000}, std::size_t{100'000}}) run_size(root, clips, cipher, clock);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
