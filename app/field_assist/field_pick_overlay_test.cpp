#include "app/field_assist/field_pick_overlay.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/bridge/page_fields.h"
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

// The scan's page-fields callable over a real bridge state: the window, its process and its page
// widget are given; time moves only as the callable sleeps.
class PickPageFieldsTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kWindow = 0x2001;
  static constexpr std::uint32_t kPid = 70;

  PickPageFieldsTest() {
    reach_.bridge = [this] { return bridge_; };
    reach_.foreground_window = [this]() -> std::optional<std::uint64_t> { return front_; };
    reach_.process_of_window = [](std::uint64_t window) -> std::optional<std::uint32_t> {
      return window == kWindow ? std::optional(kPid) : std::nullopt;
    };
    reach_.find_caret_child = [](std::uint64_t window) -> std::optional<CaretChild> {
      return CaretChild{window + 1, core::ScreenRect{100, 200, 800, 600}};
    };
    reach_.now = [this] { return std::chrono::steady_clock::time_point{} + waited_; };
    reach_.sleep = [this](std::chrono::milliseconds step) {
      waited_ += step;
      ++sleeps_;
      if (on_sleep_) on_sleep_();
    };
    ConnectionEntry entry;
    entry.browser_pid = kPid;
    entry.extension_version = "1.4.0";
    entry.tab = browser_protocol::TabState{true, "example.com", false};
    queue_ = std::make_shared<MessageQueue>();
    bridge_->insert_connection(1, entry, queue_);
  }
  void answer(std::uint32_t request) {
    bridge_->update_connection(1, [&](ConnectionEntry& e) {
      e.pick = browser_protocol::PickFields{request, {{10, 10, 100, 20, 1.25}}, {{10, 100, 100, 20, 1}}, {}};
    });
  }
  std::vector<std::string> asked() {
    queue_->close();
    std::vector<std::string> out;
    while (auto message = queue_->receive()) out.push_back(browser_protocol::serialize_message(*message).value_or("?"));
    return out;
  }

  std::shared_ptr<BridgeState> bridge_ = std::make_shared<BridgeState>();
  std::shared_ptr<MessageQueue> queue_;
  std::optional<std::uint64_t> front_ = kWindow;
  std::chrono::milliseconds waited_{0};
  int sleeps_ = 0;
  std::function<void()> on_sleep_;
  PickPageReach reach_;
};

TEST_F(PickPageFieldsTest, TheAnswerToTheNewRequestIsAwaitedAndPlacedOnThePage) {
  bridge_->pick_counter = 8;
  on_sleep_ = [this] {
    if (sleeps_ == 3) answer(8);
  };
  const auto fields = pick_page_fields(reach_, 2, kWindow);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->fields, (std::vector<core::ScreenRect>{{113, 213, 125, 25}}));
  EXPECT_EQ(fields->passwords, (std::vector<core::ScreenRect>{{110, 300, 100, 20}}));
  EXPECT_TRUE(fields->frames.empty());
  EXPECT_EQ(sleeps_, 3) << "5 ms steps until the answer";
  EXPECT_EQ(asked(), (std::vector<std::string>{R"({"type":"pickStart","pick":8})"}));
}

TEST_F(PickPageFieldsTest, AfterTheWaitAnAnswerGivenSinceThePickBeganIsUsedAndOneFromBeforeItIsNot) {
  bridge_->pick_counter = 8;
  answer(5);
  EXPECT_TRUE(pick_page_fields(reach_, 5, kWindow)) << "answered a request of this pick";
  EXPECT_EQ(waited_, std::chrono::milliseconds(150));
  EXPECT_FALSE(pick_page_fields(reach_, 6, kWindow)) << "answered before this pick began";
  EXPECT_EQ(bridge_->pick_counter.load(), 10u);
}

TEST_F(PickPageFieldsTest, ABrowserNotInFrontOrWithoutAServedPageIsNotAsked) {
  answer(0);
  front_ = 0x3001;
  EXPECT_FALSE(pick_page_fields(reach_, 0, kWindow));
  front_ = kWindow;
  bridge_->update_connection(1, [](ConnectionEntry& e) { e.tab->permitted = false; });
  EXPECT_FALSE(pick_page_fields(reach_, 0, kWindow));
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(sleeps_, 0);
  bridge_.reset();
  EXPECT_FALSE(pick_page_fields(reach_, 0, kWindow)) << "no bridge";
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
