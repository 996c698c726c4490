#include "app/field_assist/field_pick_overlay.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/field_assist/field_assist_record.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_scan/field_scan_state.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ClipPageRects, PageRectanglesBecomeScreenRectanglesCutToTheContent) {
  const core::ScreenRect content{100, 200, 800, 600};
  struct Row {
    const char* what;
    platform::PageRect rect;
    std::vector<core::ScreenRect> expected;
  };
  const std::vector<Row> rows{
      {"scale 1.25 turns 100 x 20 into 125 x 25", {10, 10, 100, 20, 1.25}, {{113, 213, 125, 25}}},
      {"partly outside: cut at the border", {-50, 590, 100, 40, 1}, {{100, 790, 50, 10}}},
      {"wholly outside: dropped", {900, 10, 50, 20, 1}, {}},
      {"a negative size", {10, 10, -100, 20, 1}, {}},
      {"a scale of 0", {10, 10, 100, 20, 0}, {}},
      {"a negative scale", {10, 10, 100, 20, -1}, {}},
      {"1e308 saturates and is cut", {0, 0, 1e308, 1e308, 1}, {{100, 200, 800, 600}}},
      {"1e308 times 2 overflows to infinity and still saturates", {0, 0, 1e308, 1e308, 2}, {{100, 200, 800, 600}}},
      {"a position of 1e308 lies past the content", {1e308, 0, 10, 10, 1}, {}},
      {"-1e308 lies before it", {-1e308, 0, 10, 10, 1}, {}},
      {"NaN", {kNaN, 0, 10, 10, 1}, {}},
      {"a NaN scale", {0, 0, 10, 10, kNaN}, {}},
      {"infinity", {0, 0, kInf, 10, 1}, {}},
      {"an infinite scale", {0, 0, 10, 10, kInf}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const platform::PageRect one[] = {row.rect};
    EXPECT_EQ(clip_page_rects(one, content), row.expected);
  }
  const platform::PageRect kept[] = {{0, 0, 10, 10, 1}, {kNaN, 0, 1, 1, 1}, {20, 0, 10, 10, 1}};
  EXPECT_EQ(clip_page_rects(kept, content), (std::vector<core::ScreenRect>{{100, 200, 10, 10}, {120, 200, 10, 10}}))
      << "the order is kept";
  EXPECT_TRUE(clip_page_rects(kept, std::nullopt).empty()) << "no content window";
}

TEST(PickRingColour, TheDarkAccentOfThePaletteOpaque) {
  EXPECT_EQ(pick_ring_colour({}, std::nullopt), 0xFF78A8FFu) << "the product accent's dark colour";
  EXPECT_EQ(pick_ring_colour({AccentKind::Windows}, std::nullopt), 0xFF78A8FFu) << "no system accent to read";
  const std::uint32_t custom = pick_ring_colour({AccentKind::Custom, 0x00, 0x78, 0xD4}, std::nullopt);
  EXPECT_EQ(custom >> 24, 0xFFu);
  EXPECT_EQ(pick_ring_colour({AccentKind::Windows}, Rgb{0x00, 0x78, 0xD4}), custom);
}

TEST(PickWindowKind, BrowsersAsBrowsersOtherProgramsAsWindowsAndTheLeftAloneNot) {
  testing::TempEnv env;
  auto state = std::make_shared<AppState>();
  AppSettings settings;
  settings.excluded_apps = {{"Vault"}};
  state->settings = std::make_shared<JsonSettingsStore>(env.data_dir() / "settings.json", settings);
  FieldAssistRecord record;
  const std::map<std::uint64_t, WindowFacts> facts{
      {1, {"msedge", std::nullopt, false, false, false}},  {2, {"chrome", std::nullopt, false, false, false}},
      {3, {"firefox", std::nullopt, false, false, false}}, {4, {"notepad", std::nullopt, false, false, false}},
      {5, {"explorer", std::nullopt, false, true, false}}, {6, {"vault", std::nullopt, false, false, false}},
  };
  record.parts.window_facts = [&](std::uint64_t window) -> std::optional<WindowFacts> {
    auto found = facts.find(window);
    return found == facts.end() ? std::nullopt : std::optional(found->second);
  };
  const std::vector<std::pair<std::uint64_t, std::uint8_t>> rows{{1, 2}, {2, 2}, {3, 1}, {4, 1}, {5, 0}, {6, 0}, {7, 0}};
  for (const auto& [window, kind] : rows) EXPECT_EQ(pick_window_kind(record, *state, window), kind) << window;
}

class FieldPickDriverTest : public ::testing::Test {
 protected:
  ~FieldPickDriverTest() override { platform::field_scan_state().set_scan_busy(false); }
  std::size_t overlay_windows() {
    std::size_t n = 0;
    for (os::Hwnd w : desktop_.windows().enum_windows())
      if (desktop_.windows().get_class_name(w).value_or("") == platform::kFieldOverlayClass) ++n;
    return n;
  }
  FieldPickCallables callables() {
    return {std::make_shared<std::function<std::uint8_t(std::uint64_t)>>([](std::uint64_t) { return std::uint8_t{1}; }),
            std::make_shared<std::function<std::optional<platform::PageFieldAnswer>(std::uint64_t)>>(
                [](std::uint64_t) { return std::nullopt; }),
            std::make_shared<std::function<bool()>>([] { return true; })};
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  FieldPickDriver driver_{FieldPickOverlaySystem{
      {desktop_.windows(), desktop_.gdi(), desktop_.monitors(), desktop_.clock()},
      desktop_.threads(),
      {desktop_.windows(), desktop_.monitors(), desktop_.clock(), desktop_.automation(), desktop_.com(),
       desktop_.threads(), desktop_.processes().get_current_process_id()}}};
};

TEST_F(FieldPickDriverTest, AScanStuckInAnApplicationLeavesThePickWithoutItsOverlay) {
  platform::FieldScanState& scan = platform::field_scan_state();
  scan.set_scan_busy(true);
  scan.write_scan_heartbeat(platform::scan_clock_ms() - 60'000);
  EXPECT_EQ(driver_.run_field_pick_overlay(callables(), 0xFFFFA878), nullptr);
  EXPECT_TRUE(log_.has(spdlog::level::warn,
                       "the field scan is stuck in an application; the pick goes on without its overlay"));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "the field overlay could not start: the field scan did not start"));
  EXPECT_EQ(overlay_windows(), 0u) << "what was built is closed";
  driver_.stop();
}

TEST_F(FieldPickDriverTest, ALiveScanFeedsTheOverlayUntilItIsClosedOnce) {
  platform::FieldScanState& scan = platform::field_scan_state();
  scan.set_scan_busy(true);
  scan.write_scan_heartbeat(platform::scan_clock_ms());
  auto overlay = driver_.run_field_pick_overlay(callables(), 0xFFFFA878);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay_windows(), 1u);
  EXPECT_EQ(scan.active_token(), overlay->tag());
  overlay->dim(true);
  overlay->close();
  overlay->close();
  EXPECT_EQ(overlay_windows(), 0u);
  EXPECT_EQ(scan.active_token(), 0u);
  overlay.reset();  // dropping it after closing does nothing more
  driver_.stop();
  EXPECT_EQ(desktop_.threads().running_threads(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qm::app
