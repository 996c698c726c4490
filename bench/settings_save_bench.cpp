// A save of the settings page at 100,000 clips with nothing to prune (reconcile, store, apply,
// limits, the view) beside its floor, a bare store_settings of the same record through the same
// store. The goal is at most three times the floor.
//   BM_StoreSettings   store_settings of the record in force (the floor)
//   BM_SaveSettings    save_settings_record of the same record, as the page's save runs it
// cmake --build build/release --target settings_save_bench && build/release/bench/settings_save_bench

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/save_settings_record.h"
#include "app/shell/headless_shell.h"
#include "app/shell/state_store.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "bench/run_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

constexpr int kClips = 100'000;

CapturedClip bench_clip(int i) {
  const std::string text = "clip number " + std::to_string(i) + " with a few words, invoice " +
                           std::to_string(i * 7919 % 10007);
  CapturedClip clip;
  clip.content = Bytes(text.begin(), text.end());
  clip.size_bytes = text.size();
  clip.source_app = i % 3 == 0 ? "Notepad" : "Firefox";
  return clip;
}

// The program started over a desktop of its own, its history filled and its settings applied;
// kept for the process's life, as the program keeps it.
struct World {
  fs::path root;
  std::unique_ptr<os::Desktop> desktop;
  app::HeadlessShell shell;
  std::shared_ptr<app::AppState> state;
  std::shared_ptr<app::SettingsApplyRecord> apply;
  AppSettings record;
};

World& world() {
  static World* made = [] {
    auto* w = new World;
    char root_template[] = "/tmp/quillmere-settings-save-bench-XXXXXX";
    w->root = ::mkdtemp(root_template);
    ::setenv("LOCALAPPDATA", (w->root / "local").c_str(), 1);
    ::setenv("QUILLMERE_OS_ROOT", (w->root / "os").c_str(), 1);
    w->desktop = std::make_unique<os::Desktop>(w->root / "os", os::ClockMode::kRealTime);
    auto records = app::run_startup(w->shell, {*w->desktop, w->root / "local" / "Quillmere",
                                               std::make_shared<app::StartupClock>()}, {});
    if (!records) {
      std::fprintf(stderr, "start failed: %s\n", records.error().message.c_str());
      std::exit(1);
    }
    w->shell.state().manage_all(**records);
    w->state = (*records)->find<app::AppState>();
    (void)(*records)->find<app::CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(60));
    (void)w->state->settings->update_settings([](AppSettings& s) {
      s.clear_moments = std::nullopt;
      s.max_clips = kClips;
    });
    for (int i = 0; i < kClips; ++i) (void)w->state->store->insert_captured(bench_clip(i));
    app::apply_settings_at_start(w->shell);
    w->apply = w->shell.state().find<app::SettingsApplyRecord>();
    w->record = w->state->settings->current_settings();
    return w;
  }();
  return *made;
}

void BM_StoreSettings(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    if (!w.state->settings->store_settings(w.record)) s.SkipWithError("the store failed");
  }
}
BENCHMARK(BM_StoreSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& s) {
  World& w = world();
  for (auto _ : s) {
    if (!app::save_settings_record(w.shell, *w.state, *w.apply, w.record, std::nullopt)) s.SkipWithError("the save failed");
    s.PauseTiming();
    w.shell.run_posted();  // the window work the apply posted, as the event loop runs it
    s.ResumeTiming();
  }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qm::bench::run_benchmarks_then(argc, argv, [] {
    // The program's threads end before the process does, as the program's exit ends them.
    World& w = world();
    app::exit_cleanup(*w.state);
    w.shell.state().manage_all(app::StateStore{});
    std::error_code ignored;
    fs::remove_all(w.root, ignored);
  });
}
