// A save of the settings page at 100,000 clips with nothing to prune (reconcile, store, apply,
// limits, the view) beside the floor: a bare store_settings of the same record through the same
// store. Goal: at most three times the floor. Each figure is the median of several saves.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture/capture_state.h"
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

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kClips = 100'000;
constexpr int kRuns = 10;

double median_ms(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double since_ms(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

qm::CapturedClip bench_clip(int i) {
  const std::string text = "clip number " + std::to_string(i) + " with a few words, invoice " +
                           std::to_string(i * 7919 % 10007);
  qm::CapturedClip clip;
  clip.content = qm::Bytes(text.begin(), text.end());
  clip.size_bytes = text.size();
  clip.source_app = i % 3 == 0 ? "Notepad" : "Firefox";
  return clip;
}

}  // namespace

int main() {
  using namespace qm;
  char root_template[] = "/tmp/quillmere-settings-save-bench-XXXXXX";
  const fs::path root = ::mkdtemp(root_template);
  ::setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
  ::setenv("QUILLMERE_OS_ROOT", (root / "os").c_str(), 1);
  const fs::path data_dir = root / "local" / "Quillmere";
  os::Desktop desktop(root / "os", os::ClockMode::kRealTime);
  {
    app::HeadlessShell shell;
    auto records = app::run_startup(shell, {desktop, data_dir, std::make_shared<app::StartupClock>()}, {});
    if (!records) {
      std::fprintf(stderr, "start failed: %s\n", records.error().message.c_str());
      return 1;
    }
    shell.state().manage_all(**records);
    auto state = (*records)->find<app::AppState>();
    (void)(*records)->find<app::CaptureState>()->run_end->wait_previous_run_checked(std::chrono::seconds(60));
    (void)state->settings->update_settings([](AppSettings& s) {
      s.clear_moments = std::nullopt;
      s.max_clips = kClips;
    });
    for (int i = 0; i < kClips; ++i) (void)state->store->insert_captured(bench_clip(i));
    app::apply_settings_at_start(shell);
    auto apply = shell.state().find<app::SettingsApplyState>();

    const AppSettings record = state->settings->current_settings();
    std::vector<double> bare, save;
    // In turns, each first every other run, so that neither pays for what the other left behind.
    for (int run = 0; run < 2 * kRuns; ++run) {
      const bool bare_first = run % 2 == 0;
      for (int part = 0; part < 2; ++part) {
        const auto t0 = Steady::now();
        if (bare_first == (part == 0)) {
          if (!state->settings->store_settings(record)) return 1;
          bare.push_back(since_ms(t0));
        } else {
          if (!app::save_settings_record(shell, *state, *apply, record, std::nullopt)) return 1;
          save.push_back(since_ms(t0));
        }
      }
      shell.run_posted();
    }
    const double bare_ms = median_ms(bare);
    const double save_ms = median_ms(save);
    std::printf("clips                         %d\n", kClips);
    std::printf("store_settings (floor)        %8.3f ms\n", bare_ms);
    std::printf("save_settings, nothing pruned %8.3f ms\n", save_ms);
    std::printf("ratio                         %8.2fx (goal: at most 3x)\n", save_ms / bare_ms);
    app::exit_cleanup(*state);
    shell.state().manage_all(app::StateStore{});
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
