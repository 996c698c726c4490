// A sign-out's clear at 100,000 unsaved clips, beside its floor, the store's bare clear_history on
// the same history. The clear runs inside the session watch's handling of the end of the session,
// so its cost over the store's own is what the system waits for beyond the unavoidable:
//   floor        store->clear_history(true) alone
//   sign_out     clear_history_at_session_end with the state a run has (paste queue, undo list,
//                thumbnails, payload files, the received folder, the pages' event)
// Each round copies one seeded database (filled once through insert_captured with synthetic
// clips) into a fresh data folder; rounds alternate floor and clear. Best and median of five.
// cmake --build build/release --target auto_clear_bench && build/release/bench/auto_clear_bench

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "app/capture/auto_clear.h"
#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "bench/synthetic_clips.h"
#include "core/capture/capture_host.h"
#include "core/capture/pending_deletions.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_store.h"
#include "core/store/payload_removals.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace qm;

constexpr std::size_t kClips = 100'000;
constexpr int kRounds = 5;

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// One data folder holding a copy of the seeded database.
struct Round {
  fs::path dir;
  std::shared_ptr<SqliteClipStore> store;
};

Round open_copy(const fs::path& seeded, const fs::path& dir, const std::shared_ptr<const ContentCipher>& cipher,
                const std::shared_ptr<const Clock>& clock) {
  fs::remove_all(dir);
  fs::create_directories(dir / "blobs");
  fs::copy_file(seeded, dir / "quillmere.db");
  auto store = open_store(dir / "quillmere.db", cipher, clock);
  if (!store || !(*store)->migrate_and_index()) {
    std::fprintf(stderr, "the copy could not be opened\n");
    std::exit(1);
  }
  return {dir, *store};
}

}  // namespace

int main() {
  char root_template[] = "/tmp/quillmere-auto-clear-bench-XXXXXX";
  const fs::path root = ::mkdtemp(root_template);
  auto cipher = std::make_shared<const ContentCipher>(MasterKey::random());
  auto clock = std::make_shared<SystemClock>();
  const fs::path seeded = root / "seeded" / "quillmere.db";
  {
    fs::create_directories(seeded.parent_path());
    auto store = open_store(seeded, cipher, clock);
    if (!store || !(*store)->migrate_and_index()) return 1;
    bench::ClipSource source(61);
    const auto filling = Steady::now();
    while ((*store)->count_clips().value_or(0) < kClips) {
      for (int i = 0; i < 1000; ++i) (void)(*store)->insert_captured(source.next());
    }
    fmt::print("seeded {} clips in {:.1f} s\n", (*store)->count_clips().value_or(0), ms_since(filling) / 1000);
  }

  std::vector<double> floor, sign_out;
  for (int round = 0; round < kRounds; ++round) {
    {
      Round bare = open_copy(seeded, root / "floor", cipher, clock);
      const auto t0 = Steady::now();
      auto cleared = bare.store->clear_history(true);
      floor.push_back(ms_since(t0));
      if (!cleared) return 1;
    }
    {
      Round run = open_copy(seeded, root / "clear", cipher, clock);
      app::HeadlessShell shell;
      shell.open_window("popup");
      app::AppState state;
      state.store = run.store;
      state.clock = clock;
      state.settings = std::make_shared<JsonSettingsStore>(run.dir / "settings.json", AppSettings{});
      state.blob_files = std::make_shared<BlobFiles>(run.dir / "blobs", cipher);
      state.deleted_clip_files = std::make_shared<PendingPayloadRemovals>(state.blob_files, state.store);
      state.paste_queue = std::make_shared<PasteQueue>();
      app::CaptureRecord capture;
      capture.host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state.store,
                                                                      state.blob_files, state.settings, nullptr, clock});
      capture.data_dir = run.dir;
      capture.pending_deletions = std::make_shared<PendingDeletions>();
      capture.run_end = std::make_shared<app::RunEndNotes>(run.dir, "bench");
      capture.shell = &shell;
      const auto t0 = Steady::now();
      app::clear_history_at_session_end(state, capture, "SignOut");
      sign_out.push_back(ms_since(t0));
      if (state.store->count_clips().value_or(1) != 0) return 1;
    }
  }
  auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fmt::print("auto_clear/{}: floor (store clear_history) best {:.1f} ms, median {:.1f} ms\n", kClips, best(floor),
             median(floor));
  fmt::print("auto_clear/{}: sign-out clear best {:.1f} ms, median {:.1f} ms\n", kClips, best(sign_out),
             median(sign_out));
  fmt::print("auto_clear/{}: over floor {:.2f} (best over best; goal at most 1.5)\n", kClips,
             best(sign_out) / best(floor));
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
