// One pass of the reminder thread over 10,000 stored assignments with reminders, none of them
// due, beside its floor, the bare read of every stored assignment. The pass reads the reminders,
// brings the (empty) pending list up to date and collects what is due; the goal is at most 1.5x
// the floor.
//   BM_ReadAllAssignments   list_stored_assignments alone (the floor)
//   BM_ReminderPass         run_reminder_pass with the notice page ready
// cmake --build build/release --target reminder_pass_bench && build/release/bench/reminder_pass_bench

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/reminders/reminder_thread.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_timers.h"
#include "base/bytes.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/master_key.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/clips/capture.h"
#include "core/store/sqlite_clip_store.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::app;

constexpr int kClips = 1'000;
constexpr int kPerClip = 10;
constexpr TimeMs kMondayEight = 1'772'438'400'000;  // 2026-03-02T08:00:00Z
constexpr std::chrono::year_month_day kMonday = std::chrono::year{2026} / std::chrono::March / 2;

struct World {
  fs::path root;
  HeadlessShell shell;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::shared_ptr<NoticeRecord> notice = std::make_shared<NoticeRecord>();
  ReminderParts parts;
};

World& world() {
  static World* made = [] {
    ::setenv("TZ", "UTC0", 1);
    auto* w = new World;
    char root_template[] = "/tmp/quillmere-reminder-bench-XXXXXX";
    w->root = ::mkdtemp(root_template);
    fs::create_directories(w->root / "blobs");
    auto clock = std::make_shared<SystemClock>();
    auto store = open_store(w->root / "quillmere.db", std::make_shared<ContentCipher>(MasterKey::random()), clock);
    if (!store || !(*store)->migrate_and_index()) {
      std::fprintf(stderr, "the store could not be opened\n");
      std::exit(1);
    }
    w->state->store = *store;
    for (int c = 0; c < kClips; ++c) {
      CapturedClip clip;
      clip.content = to_bytes("clip " + std::to_string(c));
      auto made_clip = insert_captured_clip(**store, clip, kMondayEight);
      std::vector<StoredAssignment> list;
      for (int a = 0; a < kPerClip; ++a) {
        const auto minute = static_cast<std::uint16_t>(1380 + a);  // from 23:00 on: none due at 08:00
        list.push_back({Id::random_v4(), {AssignmentTarget::Site{"site" + std::to_string(c) + "-" + std::to_string(a) + ".example"}},
                        Schedule{{Weekday::Mon, Weekday::Tue}, TimeWindow{minute, 1439}, true}, std::nullopt});
      }
      if (!made_clip || !set_clip_assignments(**store, made_clip->clip.id, list, kMonday, 0)) {
        std::fprintf(stderr, "the assignments could not be stored\n");
        std::exit(1);
      }
    }
    w->notice->app = &w->shell;
    w->notice->page_ready = true;
    w->parts.state = w->state;
    w->parts.notice = w->notice;
    w->parts.now_ms = [] { return kMondayEight; };
    w->parts.timers = std::make_shared<NoticeTimers>();
    return w;
  }();
  return *made;
}

void BM_ReadAllAssignments(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    auto all = list_stored_assignments(*w.state->store);
    if (!all || all->size() != kClips * kPerClip) s.SkipWithError("the read failed");
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_ReadAllAssignments)->Unit(benchmark::kMillisecond);

void BM_ReminderPass(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    const ReminderWait wait = run_reminder_pass(w.shell, w.parts, kMondayEight);
    if (wait != ReminderWait::UntilNextMinute) s.SkipWithError("something was due");
    benchmark::DoNotOptimize(wait);
  }
}
BENCHMARK(BM_ReminderPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
