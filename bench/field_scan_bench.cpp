// One pass of the field scan over 200 windows of other programs (a 20 x 10 tiling of the screen,
// each window's tree a pane of six groups of ten elements, two of them edit boxes), beside the
// floor: the searches alone of the six windows that pass picks (element from handle, FindAll with
// the cache request, the reading of what it found). The pass adds the inventory of all 200
// windows, their visibility, the choice and the publication. Goal: at most 1.5x the floor.
// cmake --build build/release --target field_scan_bench && build/release/bench/field_scan_bench

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "os/automation.h"
#include "os/com.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_scan/field_scan_passes.h"
#include "platform/field_scan/field_scan_state.h"

namespace {

using namespace qm;

constexpr std::int32_t kColumns = 20, kRows = 10, kWidth = 96, kHeight = 108;
constexpr std::uint64_t kGeneration = 0xBE7C;

os::AutomationNode window_tree(const os::Rect& r) {
  os::AutomationNode root;
  root.control_type = os::kUiaPaneControlType;
  for (std::int32_t g = 0; g < 6; ++g) {
    os::AutomationNode group;
    group.control_type = os::kUiaGroupControlType;
    for (std::int32_t i = 0; i < 10; ++i) {
      os::AutomationNode item;
      item.control_type = i % 5 == 0 && g < 1 ? os::kUiaEditControlType : os::kUiaTextControlType;
      item.rect = os::Rect{r.left + 4, r.top + 4 + i * 10, r.right - 4, r.top + 12 + i * 10};
      group.children.push_back(item);
    }
    root.children.push_back(group);
  }
  return root;
}

struct BenchDesktop {
  BenchDesktop() : root(make_root()), desktop(root) {
    for (std::int32_t i = 0; i < kColumns * kRows; ++i) {
      const std::int32_t x = (i % kColumns) * kWidth, y = (i / kColumns) * kHeight;
      os::ForeignWindow wanted;
      wanted.process_id = 4242;
      wanted.class_name = "Other.Window";
      wanted.rect = os::Rect{x, y, x + kWidth, y + kHeight};
      const os::Hwnd w = desktop.windows().create_foreign_window(wanted);
      desktop.automation().set_window_tree(w, window_tree(wanted.rect));
      windows.push_back(w);
    }
    desktop.monitors().set_cursor({1919, 1079});  // over no window
    (void)desktop.com().co_initialize_ex(os::kCoinitMultithreaded);
    search = platform::FieldSearch::set_up(desktop.automation());
    platform::field_scan_state().begin(kGeneration, std::nullopt);
  }
  ~BenchDesktop() {
    platform::cancel_field_scan(kGeneration);
    search.reset();
    desktop.com().co_uninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static std::filesystem::path make_root() {
    char name[] = "/tmp/quillmere-field-scan-bench-XXXXXX";
    return ::mkdtemp(name);
  }
  platform::FieldScanJob job() {
    platform::FieldScanJob j;
    j.window_filter = std::make_shared<std::function<std::uint8_t(std::uint64_t)>>([](std::uint64_t) { return 1; });
    j.sink = std::make_shared<std::function<void(std::optional<std::vector<platform::MarkedField>>, std::uint64_t)>>(
        [this](std::optional<std::vector<platform::MarkedField>> list, std::uint64_t) {
          if (list) published = list->size();
        });
    j.generation = kGeneration;
    return j;
  }
  platform::FieldScanSystem system() {
    return {desktop.windows(), desktop.monitors(), desktop.clock(), desktop.processes().get_current_process_id()};
  }
  // The windows a first pass searches.
  std::vector<os::Hwnd> searched_by_a_pass() {
    platform::FieldScanPasses passes(system(), *search, job());
    std::vector<std::size_t> before;
    for (os::Hwnd w : windows) before.push_back(desktop.automation().calls_into(w));
    passes.run_pass();
    std::vector<os::Hwnd> out;
    for (std::size_t i = 0; i < windows.size(); ++i)
      if (desktop.automation().calls_into(windows[i]) > before[i]) out.push_back(windows[i]);
    return out;
  }

  std::filesystem::path root;
  os::Desktop desktop;
  std::vector<os::Hwnd> windows;
  std::optional<platform::FieldSearch> search;
  std::size_t published = 0;
};

BenchDesktop& bench() {
  static BenchDesktop desktop;
  return desktop;
}

void BM_FirstPassOver200Windows(benchmark::State& state) {
  BenchDesktop& b = bench();
  if (!b.search) return state.SkipWithError("no UI Automation");
  for (auto _ : state) {
    platform::FieldScanPasses passes(b.system(), *b.search, b.job());
    passes.run_pass();
    benchmark::DoNotOptimize(b.published);
  }
  state.counters["marked"] = static_cast<double>(b.published);
}
BENCHMARK(BM_FirstPassOver200Windows)->Unit(benchmark::kMicrosecond);

void BM_FloorSearchesOfTheSixWindows(benchmark::State& state) {
  BenchDesktop& b = bench();
  if (!b.search) return state.SkipWithError("no UI Automation");
  const std::vector<os::Hwnd> six = b.searched_by_a_pass();
  if (six.size() != 6) return state.SkipWithError("the pass did not search six windows");
  for (auto _ : state) {
    for (os::Hwnd w : six) {
      auto found = b.search->find_fields_in_window(w);
      benchmark::DoNotOptimize(found.fields.data());
    }
  }
}
BENCHMARK(BM_FloorSearchesOfTheSixWindows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
