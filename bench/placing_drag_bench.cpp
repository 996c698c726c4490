// One step of a positioning-mode drag (snapshot, geometry, layout, commit) beside the 8 ms poll
// it must fit, over a scripted 120 s drag of the popup with an own-placed queue window; the
// floor is the step's two window moves alone. Figures: the median, the 99th percentile and the
// worst step.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/capture/capture_record.h"
#include "app/capture/run_end_notes.h"
#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/run_startup.h"
#include "app/startup/startup_clock.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "os/simulated/desktop.h"
#include "platform/window/window_style.h"
#include "runtime/runtime.h"

namespace {

using namespace qm;
using namespace qm::app;
using Clock = std::chrono::steady_clock;

constexpr int kSteps = 120'000 / 8;  // a step every 8 ms for two minutes

// A folder of its own for the run's data and the desktop's state, removed at the end.
struct BenchFolder {
  std::filesystem::path root;
  BenchFolder() {
    char root_template[] = "/tmp/quillmere-placing-bench-XXXXXX";
    root = ::mkdtemp(root_template);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

struct Started {
  BenchFolder folder;
  os::Desktop desktop{folder.root / "os"};
  HeadlessShell shell;
  std::shared_ptr<StartupClock> clock = std::make_shared<StartupClock>();
  runtime::Runtime runtime{{.worker_threads = 2}};
  std::shared_ptr<StateStore> records;
  std::unique_ptr<ProgramWindows> windows;
  std::shared_ptr<PopupRecord> popup;

  Started() {
    StartupContext context{desktop, folder.root / "data", clock};
    context.runtime = &runtime;
    records = *run_startup(shell, context, {});
    (void)records->find<CaptureRecord>()->run_end->wait_previous_run_checked(std::chrono::seconds(30));
    windows = std::move(*ProgramWindows::create(desktop, shell, kWindowDefinitions));
    shell.state().manage_all(*records);
    popup = records->find<PopupRecord>();
    core::PlacingSession s;
    s.popup_place = Placement::Center;
    s.popup_home = s.popup_shown = {700, 300, 400, 530};
    s.queue_part = true;
    s.queue_at_popup = false;
    s.queue_home = s.queue_shown = {1500, 100, 360, 118};
    s.rows_shown = 1;
    popup->placing_active.store(true);
    popup->queue->placing.store(true);
    store_new_placing_session(*popup, s);
    auto copy = *placing_snapshot(*popup);
    apply_placing_layout(*popup, copy, std::nullopt, true);
    (void)commit_placing(*popup, copy);
  }
  ~Started() {
    exit_cleanup(*records->find<AppState>());
    windows.reset();
    shell.state().manage_all(StateStore{});
    records.reset();
  }
};

core::ScreenRect rect_or(const std::shared_ptr<PopupRecord>& popup) {
  return popup->styles->window_rect(*popup_hwnd(*popup)).value_or(core::ScreenRect{700, 300, 400, 530});
}

// The pointer circles over the screen: every step moves the popup.
std::pair<std::int32_t, std::int32_t> pointer_at(int step) {
  const double a = step * 0.01;
  return {static_cast<std::int32_t>(900 + 500 * std::cos(a)), static_cast<std::int32_t>(540 + 300 * std::sin(a))};
}

void report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["worst_us"] = micros.back();
  state.counters["poll_us"] = 8000;
}

void drag_step_over_two_minutes(benchmark::State& state) {
  Started started;
  std::vector<double> micros;
  micros.reserve(kSteps);
  for (auto _ : state) {
    auto session = *placing_snapshot(*started.popup);
    PlacingDrag drag{rect_or(started.popup), session.generation, 900, 310, kPlacingMove, core::PlacingPart::Popup, 0};
    micros.clear();
    for (int step = 1; step <= kSteps; ++step) {
      const auto [x, y] = pointer_at(step);
      const auto t0 = Clock::now();
      drag = placing_drag_step(*started.popup, drag, x, y);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  report(state, micros);
}

// The floor: the popup's and the queue window's moves of each step, nothing else.
void two_window_moves_alone(benchmark::State& state) {
  Started started;
  const auto popup = *popup_hwnd(*started.popup);
  const auto queue = *queue_window_hwnd(*started.popup);
  std::vector<double> micros;
  micros.reserve(kSteps);
  for (auto _ : state) {
    micros.clear();
    for (int step = 1; step <= kSteps; ++step) {
      const auto [x, y] = pointer_at(step);
      const auto t0 = Clock::now();
      (void)started.popup->styles->place_window(popup, x - 200, y - 10, 0, 0, true);
      (void)started.popup->styles->place_window(queue, x + 300, y - 10, 0, 0, true);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  report(state, micros);
}

}  // namespace

BENCHMARK(drag_step_over_two_minutes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(two_window_moves_alone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
