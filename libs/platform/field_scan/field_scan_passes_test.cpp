#include "platform/field_scan/field_scan_passes.h"

#include <thread>

#include <gtest/gtest.h>

#include "os/automation.h"
#include "os/com.h"
#include "os/desktop_clock.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_scan/field_scan_state.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

os::AutomationNode one_edit(os::Rect rect) {
  os::AutomationNode root;
  root.control_type = os::kUiaPaneControlType;
  os::AutomationNode edit;
  edit.control_type = os::kUiaEditControlType;
  edit.rect = rect;
  root.children.push_back(edit);
  return root;
}

class FieldScanPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(desktop_.com().co_initialize_ex(os::kCoinitMultithreaded), 0);
    search_ = FieldSearch::set_up(desktop_.automation());
    ASSERT_TRUE(search_);
    generation_ = next_generation_++;
    field_scan_state().begin(generation_, std::nullopt);
    FieldScanJob job;
    job.window_filter = std::make_shared<std::function<std::uint8_t(std::uint64_t)>>([this](std::uint64_t w) {
      ++filter_calls_[w];
      if (on_filter_) on_filter_(w);
      return std::uint8_t{1};
    });
    job.sink = std::make_shared<std::function<void(std::optional<std::vector<MarkedField>>, std::uint64_t)>>(
        [this](std::optional<std::vector<MarkedField>> list, std::uint64_t generation) {
          EXPECT_EQ(generation, generation_);
          published_.push_back(list.value_or(std::vector<MarkedField>{}));
          if (published_.size() == 1 && on_first_publish_) on_first_publish_();
        });
    job.generation = generation_;
    passes_.emplace(FieldScanSystem{desktop_.windows(), desktop_.monitors(), desktop_.clock(),
                                    desktop_.processes().get_current_process_id()},
                    *search_, std::move(job));
  }
  void TearDown() override {
    cancel_field_scan(generation_);
    passes_.reset();
    search_.reset();
    desktop_.com().co_uninitialize();
  }
  os::Hwnd open(os::Rect rect, std::optional<os::Rect> edit) {
    os::ForeignWindow wanted;
    wanted.process_id = 4242;
    wanted.class_name = "Other.Window";
    wanted.rect = rect;
    const os::Hwnd w = desktop_.windows().create_foreign_window(wanted);
    if (edit) desktop_.automation().set_window_tree(w, one_edit(*edit));
    return w;
  }
  // The pass on a thread of its own, as the scan thread runs it, beside the test's thread.
  std::jthread pass_beside() {
    return std::jthread([this] {
      const bool com = desktop_.com().co_initialize_ex(os::kCoinitMultithreaded) >= 0;
      passes_->run_pass();
      if (com) desktop_.com().co_uninitialize();
    });
  }
  // Two windows with a field each, the first in front: the pass searches it first, and the pick
  // pauses the scan as that search is published (on the pass's thread), as a click between two
  // windows' searches does. The heartbeat is set stale there, so the next one the test sees is
  // the one the pass writes inside the pause, before it waits.
  std::pair<os::Hwnd, os::Hwnd> pause_after_the_first_search(std::chrono::milliseconds pause) {
    const os::Hwnd first = open({100, 100, 500, 400}, os::Rect{120, 120, 320, 140});
    const os::Hwnd second = open({600, 100, 1000, 400}, os::Rect{620, 120, 820, 140});
    desktop_.windows().user_activates(first);
    on_first_publish_ = [this, pause] {
      field_scan_state().set_scan_pause_until(desktop_.clock().steady_now() + pause);
      field_scan_state().set_scan_busy(true);
      field_scan_state().write_scan_heartbeat(scan_clock_ms() - 2 * kScanStuckMs);
    };
    return {first, second};
  }
  // Until the pass writes its heartbeat inside the pause (bounded).
  void wait_until_the_pass_waits() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(field_scan_state().scan_pause_until() && !field_scan_state().scan_stuck(scan_clock_ms())) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(field_scan_state().scan_stuck(scan_clock_ms())) << "the pass never waited out the pause";
  }

  static inline std::uint64_t next_generation_ = 0x9000;
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::optional<FieldSearch> search_;
  std::optional<FieldScanPasses> passes_;
  std::uint64_t generation_ = 0;
  std::map<std::uint64_t, int> filter_calls_;
  std::function<void(std::uint64_t)> on_filter_;
  std::vector<std::vector<MarkedField>> published_;
  std::function<void()> on_first_publish_;
};

TEST_F(FieldScanPassesTest, EqualPassesPublishOnceAndACoveredWindowLosesItsMarks) {
  const os::Hwnd below = open({100, 100, 500, 400}, os::Rect{120, 120, 320, 140});
  passes_->run_pass();
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0], (std::vector<MarkedField>{{120, 120, 200, 20, false, {}}}));
  passes_->run_pass();
  EXPECT_EQ(published_.size(), 1u) << "nothing changed: the sink is not called";

  open({50, 50, 600, 500}, std::nullopt);  // opens above and covers it whole
  const std::size_t calls_before = desktop_.automation().calls_into(below);
  passes_->run_pass();
  ASSERT_EQ(published_.size(), 2u);
  EXPECT_TRUE(published_[1].empty());
  EXPECT_EQ(desktop_.automation().calls_into(below), calls_before) << "a covered window is not searched";
  for (const auto& [window, calls] : filter_calls_) EXPECT_EQ(calls, 1) << "the filter is asked once per window";
}

TEST_F(FieldScanPassesTest, SixOfTenCandidatesAreSearchedForegroundFirstTheRestNextPass) {
  std::vector<os::Hwnd> windows;
  for (std::int32_t i = 0; i < 10; ++i) {
    const std::int32_t x = (i % 5) * 380, y = (i / 5) * 500;
    windows.push_back(open({x, y, x + 370, y + 490}, os::Rect{x + 10, y + 10, x + 200, y + 30}));
  }
  desktop_.windows().user_activates(windows[0]);  // the oldest, at the bottom of the z-order
  passes_->run_pass();
  const auto searched = [&] {
    std::vector<os::Hwnd> out;
    for (os::Hwnd w : windows) {
      if (desktop_.automation().calls_into(w) > 0) out.push_back(w);
    }
    return out;
  };
  const auto first = searched();
  EXPECT_EQ(first.size(), 6u);
  EXPECT_NE(std::ranges::find(first, windows[0]), first.end()) << "the foreground window comes first";
  passes_->run_pass();
  EXPECT_EQ(searched().size(), 10u);
  EXPECT_EQ(published_.back().size(), 10u);
}

// Ten thousand windows: a tiling of 5,000 over a copy of each. Each copy is hidden by its twin
// alone, far down the z-order, and neither asked about nor searched; six tiles are searched a
// pass, topmost first.
TEST_F(FieldScanPassesTest, TenThousandWindowsAreTakenStockOfAndSixSearchedAPass) {
  constexpr std::int32_t kTiles = 5000, kColumns = 100, kWidth = 19, kHeight = 20;
  const auto tile_rect = [](std::int32_t i) {
    const std::int32_t x = (i % kColumns) * kWidth, y = (i / kColumns) * kHeight;
    return os::Rect{x, y, x + kWidth, y + kHeight};
  };
  const auto edit_rect = [](const os::Rect& r) { return os::Rect{r.left + 5, r.top + 5, r.left + 14, r.top + 15}; };
  // Only the twelve topmost tiles, the two passes' choice, get a tree: the stand-in's trees cost
  // a walk over every node each, and a window searched without one would mark nothing.
  std::vector<os::Hwnd> copies, tiles;
  for (std::int32_t i = 0; i < kTiles; ++i) copies.push_back(open(tile_rect(i), std::nullopt));
  for (std::int32_t i = 0; i < kTiles; ++i)
    tiles.push_back(open(tile_rect(i), i >= kTiles - 12 ? std::optional(edit_rect(tile_rect(i))) : std::nullopt));
  desktop_.monitors().set_cursor({1910, 1070});  // over no tile: none is hovered, and searched again
  const auto searched = [&](const std::vector<os::Hwnd>& windows) {
    return std::ranges::count_if(windows, [&](os::Hwnd w) { return desktop_.automation().calls_into(w) > 0; });
  };

  passes_->run_pass();
  EXPECT_EQ(searched(tiles), 6);
  EXPECT_EQ(searched(copies), 0);
  EXPECT_EQ(filter_calls_.size(), static_cast<std::size_t>(kTiles)) << "a hidden copy is not asked about";
  ASSERT_FALSE(published_.empty());
  EXPECT_EQ(published_.back().size(), 6u);
  for (const MarkedField& field : published_.back()) EXPECT_EQ(field.width * field.height, 9 * 10);

  passes_->run_pass();
  EXPECT_EQ(searched(tiles), 12);
  EXPECT_EQ(searched(copies), 0);
  EXPECT_EQ(published_.back().size(), 12u);
  for (const auto& [window, calls] : filter_calls_) ASSERT_EQ(calls, 1);
}

// The monitor list is taken once a pass: a monitor that goes while the pass runs leaves that pass
// whole, and the next one drops the marks of the windows that were on it.
TEST_F(FieldScanPassesTest, AMonitorThatVanishesMidPassTakesItsMarksWithItInTheNextPass) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 3840, 1080};
  right.work = right.bounds;
  right.device_name = R"(\\.\DISPLAY2)";
  const os::Hmonitor monitor = desktop_.monitors().add_monitor(right);
  const os::Hwnd there = open({2000, 100, 2600, 500}, os::Rect{2020, 120, 2220, 140});
  open({100, 100, 500, 400}, os::Rect{120, 120, 320, 140});
  on_filter_ = [&](std::uint64_t w) {
    if (w == there) desktop_.monitors().remove_monitor(monitor);
  };
  passes_->run_pass();
  ASSERT_FALSE(published_.empty());
  EXPECT_EQ(published_.back().size(), 2u) << "the pass goes on over the monitors it began with";

  passes_->run_pass();
  EXPECT_EQ(published_.back(), (std::vector<MarkedField>{{120, 120, 200, 20, false, {}}}));
}

TEST_F(FieldScanPassesTest, APauseHoldsTheSearchesOffAndLengthensTheBudget) {
  const auto [first, second] = pause_after_the_first_search(std::chrono::seconds(3));
  const auto start = desktop_.clock().steady_now();
  std::jthread pass = pass_beside();
  wait_until_the_pass_waits();
  EXPECT_EQ(desktop_.automation().calls_into(second), 0u) << "no search while paused";
  desktop_.clock().advance(std::chrono::seconds(3));  // the pause runs out on the test's time
  pass.join();
  field_scan_state().set_scan_busy(false);
  ASSERT_EQ(published_.size(), 2u);
  EXPECT_EQ(published_[1].size(), 2u) << "searched after the pause, past the bare budget";
  EXPECT_GE(passes_->next_due(), desktop_.clock().steady_now() + kScanPassGap);
  EXPECT_GE(desktop_.clock().steady_now() - start, std::chrono::seconds(3));
  field_scan_state().set_scan_pause_until(std::nullopt);
}

// The pick pauses the scan while it waits, on the desktop's clock, for its reading of the field
// clicked. A scan that slept the pause out on that clock moved a test's manual clock past the
// pick's wait in an instant, and the pick took the reading that came as none ("unreadable").
TEST_F(FieldScanPassesTest, APauseIsWaitedOutWithoutMovingTheDesktopsClockAndEndsWhenLifted) {
  const auto [first, second] = pause_after_the_first_search(std::chrono::seconds(4));
  const auto start = desktop_.clock().steady_now();
  std::jthread pass = pass_beside();
  wait_until_the_pass_waits();
  const auto looked_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (desktop_.clock().steady_now() == start && std::chrono::steady_clock::now() < looked_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(desktop_.clock().steady_now() - start, std::chrono::steady_clock::duration::zero())
      << "the waiting scan moved the desktop's time";
  EXPECT_EQ(desktop_.automation().calls_into(second), 0u) << "no search while paused";
  field_scan_state().set_scan_pause_until(std::nullopt);  // the pick's reading came
  pass.join();
  field_scan_state().set_scan_busy(false);
  ASSERT_EQ(published_.size(), 2u);
  EXPECT_EQ(published_[1].size(), 2u) << "the lifted pause let the pass go on";
  EXPECT_EQ(desktop_.clock().steady_now() - start, std::chrono::steady_clock::duration::zero());
}

TEST_F(FieldScanPassesTest, AJobWhosePickEndedPublishesNothing) {
  open({100, 100, 500, 400}, os::Rect{120, 120, 320, 140});
  field_scan_state().begin(generation_ + 100000, std::nullopt);
  passes_->run_pass();
  EXPECT_TRUE(published_.empty());
  EXPECT_FALSE(passes_->current());
}

}  // namespace
}  // namespace qm::platform
