// Start to "ready" with 10,000 clips in the database, beside opening the store alone in the same
// run: what the start-up sequence adds beyond the store's own open is the figure to watch (goal:
// under 50 ms). Each figure is the median of several starts over one data folder.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/crypto/content_cipher.h"
#include "core/settings/settings_store.h"
#include "core/crypto/master_key_store.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_protect.h"
#include "platform/data_protection/system_data_protection.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kClips = 10'000;
constexpr int kRuns = 7;

double median_ms(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double since_ms(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

qm::CapturedClip bench_clip(int i) {
  const std::string text = "clip number " + std::to_string(i) + " with some words to search for, like invoice " +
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
  char root_template[] = "/tmp/quillmere-startup-bench-XXXXXX";
  const fs::path root = ::mkdtemp(root_template);
  ::setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
  ::setenv("QUILLMERE_OS_ROOT", (root / "os").c_str(), 1);
  const fs::path data_dir = root / "local" / "Quillmere";
  os::Desktop desktop(root / "os", os::ClockMode::kRealTime);
  auto clock = std::make_shared<app::StartupClock>();

  {  // The history: one start, 10,000 clips, the way out.
    app::HeadlessShell shell;
    auto records = app::run_startup(shell, {desktop, data_dir, clock}, {});
    if (!records) {
      std::fprintf(stderr, "start failed: %s\n", records.error().message.c_str());
      return 1;
    }
    auto state = (*records)->find<app::AppState>();
    // The history outlives the runs: judged before it is filled, and no moment clears it.
    (void)(*records)->find<app::CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(60));
    (void)state->settings->update_settings([](AppSettings& s) { s.clear_moments = std::nullopt; });
    for (int i = 0; i < kClips; ++i) (void)state->store->insert_captured(bench_clip(i));
    app::exit_cleanup(*state);
  }

  std::vector<double> store_open, start;
  for (int run = 0; run < kRuns; ++run) {
    {
      auto protection = std::make_shared<const platform::SystemDataProtection>(desktop.protect());
      MasterKeyStore keys(std::make_shared<StartupPaths>(data_dir, protection));
      auto key = keys.load_or_create();
      auto cipher = std::make_shared<const ContentCipher>(*key);
      const auto t0 = Steady::now();
      auto store = open_store(data_dir / "quillmere.db", cipher, clock);
      // The start's own share of the store: the migration, with the search table empty (it is
      // filled on a thread of its own after the start).
      if (!store || !(*store)->migrate()) return 1;
      store_open.push_back(since_ms(t0));
    }
    {
      app::HeadlessShell shell;
      const auto t0 = Steady::now();
      auto records = app::run_startup(shell, {desktop, data_dir, clock}, {});
      if (!records) return 1;
      start.push_back(since_ms(t0));
      app::exit_cleanup(*(*records)->find<app::AppState>());
    }
  }
  const double open_ms = median_ms(store_open);
  const double start_ms = median_ms(start);
  std::printf("clips                     %d\n", kClips);
  std::printf("store open (alone)        %8.2f ms\n", open_ms);
  std::printf("start to ready            %8.2f ms\n", start_ms);
  std::printf("start beyond the store    %8.2f ms (goal: under 50 ms)\n", start_ms - open_ms);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
