// A mouse move in a screen colour pick on a 3840 x 2160 copy at 144 DPI: from the move to the
// repainted old and new magnifier rectangles, beside the floor, a window that on each move only
// copies two rectangles of the magnifier's size from a copy of the same size. Both go the same
// road (the input's message to a window on a thread of its own, then its drawing through the
// desktop's GDI). Goal: at most 3x the floor.

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include <benchmark/benchmark.h>

#include "os/gdi.h"
#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/screen_pick/screen_picker.h"

namespace {

using namespace qm;

constexpr std::int32_t kWidth = 3840, kHeight = 2160;
// The magnifier at 144 DPI: 15 cells of 14 and a border of 2 on each side, the label 42 high.
constexpr std::int32_t kBoxWidth = 15 * 14 + 2 * 2, kBoxHeight = kBoxWidth + 42;
constexpr os::Point kMoves[] = {{1900, 1000}, {1903, 1002}};

// One 4K monitor at 150 %, its screen a picture of many colours.
void four_k_screen(os::Desktop& desktop) {
  os::MonitorLayout screen;
  screen.bounds = {0, 0, kWidth, kHeight};
  screen.work = screen.bounds;
  screen.dpi = 144;
  screen.primary = true;
  screen.device_name = R"(\\.\DISPLAY1)";
  const os::Hmonitor first = desktop.monitors().primary_monitor();
  desktop.monitors().add_monitor(screen);
  desktop.monitors().remove_monitor(first);
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x)
      picture[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint32_t>((x * 7) ^ (y * 13)) & 0xFFFFFF;
  desktop.gdi().paint_screen(screen.bounds, std::move(picture));
  desktop.windows().note_input_received(desktop.processes().get_current_process_id());
}

// A desktop of its own under /tmp, gone with the run.
struct BenchDesktop {
  BenchDesktop() : root(make_root()), desktop(root) {}
  ~BenchDesktop() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static std::filesystem::path make_root() {
    char name[] = "/tmp/quillmere-screen-pick-bench-XXXXXX";
    return ::mkdtemp(name);
  }
  std::filesystem::path root;
  os::Desktop desktop;
};

bool window_up(os::Desktop& desktop, const char* window_class) {
  while (desktop.windows().find_window_ex(0, 0, window_class, std::nullopt) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return desktop.windows().wait_until_idle();
}

void mouse_move_in_a_pick(benchmark::State& state) {
  BenchDesktop bench;
  os::Desktop& desktop = bench.desktop;
  four_k_screen(desktop);
  desktop.input().move_mouse(kMoves[1]);
  platform::ScreenPicker picker(desktop.threads(), {desktop.windows(), desktop.monitors(), desktop.input(), desktop.gdi()});
  auto picked = std::async(std::launch::async, [&] { return picker.pick(); });
  if (!window_up(desktop, platform::kPickWindowClass)) state.SkipWithError("the pick did not come up");
  std::size_t i = 0;
  for (auto _ : state) {
    desktop.input().move_mouse(kMoves[i++ % 2]);
    if (!desktop.windows().wait_until_idle()) state.SkipWithError("the pick did not settle");
  }
  desktop.input().press(os::kVkEscape);
  benchmark::DoNotOptimize(picked.get());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mouse_move_in_a_pick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: a window over the same screen that, for each move, copies the old and the new
// rectangle of the magnifier's size from its copy into its client area.
void copying_two_boxes_from_the_copy(benchmark::State& state) {
  BenchDesktop bench;
  os::Desktop& desktop = bench.desktop;
  four_k_screen(desktop);
  os::SimulatedWindows& windows = desktop.windows();
  os::Gdi& gdi = desktop.gdi();
  std::atomic<os::Hwnd> window = 0;
  auto thread = desktop.threads().create_thread("floor", [&] {
    os::Hdc copy = *gdi.create_compatible_dc(0);
    os::DibSection dib = *gdi.create_dib_section(copy, kWidth, kHeight);
    const os::Hgdiobj replaced = gdi.select_object(copy, dib.bitmap);
    os::Point last = kMoves[1];
    (void)windows.register_class({"Bench.Floor", 0, [&](os::Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
                                    if (m == os::kWmClose) {
                                      windows.post_quit_message(0);
                                      return std::int64_t{0};
                                    }
                                    if (m != os::kWmMouseMove) return windows.def_window_proc(h, m, w, l);
                                    const os::Point at{static_cast<std::int16_t>(l & 0xFFFF),
                                                       static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
                                    const os::Hdc dc = *gdi.get_dc(h);
                                    for (const os::Point p : {last, at})
                                      (void)gdi.bit_blt(dc, p.x + 30, p.y + 30, kBoxWidth, kBoxHeight, copy, p.x + 30,
                                                        p.y + 30, os::kSrcCopy);
                                    (void)gdi.release_dc(h, dc);
                                    last = at;
                                    return std::int64_t{0};
                                  }});
    window = *windows.create_window({os::kWsExTopmost, "Bench.Floor", "floor", os::kWsPopup | os::kWsVisible, 0, 0,
                                     kWidth, kHeight, 0});
    os::Msg msg;
    while (windows.get_message(msg, 0, 0, 0) > 0) (void)windows.dispatch_message(msg);
    (void)windows.destroy_window(window);
    (void)gdi.select_object(copy, replaced);
    (void)gdi.delete_object(dib.bitmap);
    (void)gdi.delete_dc(copy);
  });
  if (!thread || !window_up(desktop, "Bench.Floor")) state.SkipWithError("the floor's window did not come up");
  std::size_t i = 0;
  for (auto _ : state) {
    desktop.input().move_mouse(kMoves[i++ % 2]);
    if (!windows.wait_until_idle()) state.SkipWithError("the floor did not settle");
  }
  (void)windows.post_message(window, os::kWmClose, 0, 0);
  if (thread) thread->join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(copying_two_boxes_from_the_copy)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
