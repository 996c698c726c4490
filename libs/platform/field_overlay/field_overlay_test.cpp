#include "platform/field_overlay/field_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "platform/field_overlay/overlay_painting.h"
#include "platform/field_scan/field_scan_state.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kRingColour = 0xFF0078D4;

class FieldOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto spawned = spawn_message_thread(desktop_.threads(), windows(), "quillmere-field-overlay", false);
    ASSERT_TRUE(spawned);
    thread_.emplace(std::move(*spawned));
    tag_ = next_tag_++;
    field_scan_state().begin(tag_, std::nullopt);
  }
  void TearDown() override {
    close_thread_field_overlay();
    EXPECT_TRUE(overlay_windows().empty());
    EXPECT_EQ(gdi().live_objects(), 0u);
    EXPECT_EQ(windows().loose_regions(), 0u);
  }

  os::SimulatedWindows& windows() { return desktop_.windows(); }
  os::SimulatedGdi& gdi() { return desktop_.gdi(); }
  FieldOverlaySystem system() { return {windows(), gdi(), desktop_.monitors(), desktop_.clock()}; }
  std::expected<void, PlatformError> create(std::shared_ptr<std::function<bool()>> keep_open = nullptr) {
    return create_field_overlay(system(), {std::chrono::seconds(125), std::move(keep_open), tag_,
                                           MessageThread::Weak(*thread_), kRingColour});
  }
  std::vector<os::Hwnd> overlay_windows() {
    std::vector<os::Hwnd> found;
    for (os::Hwnd w : windows().enum_windows()) {
      if (windows().get_class_name(w).value_or("") == kFieldOverlayClass) found.push_back(w);
    }
    std::ranges::reverse(found);  // creation order: the later ones are in front
    return found;
  }
  os::SimulatedGdi::LayeredPicture picture(os::Hwnd w) { return gdi().layered_picture(w).value_or(os::SimulatedGdi::LayeredPicture{}); }
  std::uint32_t pixel(os::Hwnd w, std::int32_t x, std::int32_t y) {
    const auto p = picture(w);
    return p.surface.pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.surface.width) + x);
  }
  os::Hmonitor add_right_monitor(std::uint32_t dpi) {
    os::MonitorLayout right;
    right.bounds = {1920, 0, 3200, 1024};
    right.work = right.bounds;
    right.dpi = dpi;
    right.device_name = R"(\\.\DISPLAY2)";
    return desktop_.monitors().add_monitor(right);
  }

  static inline std::uint64_t next_tag_ = 0x7000;
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::optional<MessageThread> thread_;  // the overlay's timer is set on it
  std::uint64_t tag_ = 0;
};

TEST_F(FieldOverlayTest, EveryMonitorIsDimmedByAClickThroughWindowThatNeverActivates) {
  add_right_monitor(144);
  const os::Hwnd foreground = windows().get_foreground_window();
  ASSERT_TRUE(create());
  ASSERT_TRUE(thread_has_field_overlay());
  const auto shown = overlay_windows();
  ASSERT_EQ(shown.size(), 2u);
  const os::Rect rects[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const auto snapshot = windows().snapshot(shown[i]);
    EXPECT_EQ(snapshot->ex_style, kFieldOverlayExStyle);
    EXPECT_EQ(snapshot->style & os::kWsPopup, os::kWsPopup);
    EXPECT_TRUE(windows().is_window_visible(shown[i]));
    EXPECT_EQ(snapshot->rect, rects[i]);
    EXPECT_EQ(snapshot->title, kFieldOverlayTitle);
    EXPECT_FALSE(snapshot->region);
    const auto p = picture(shown[i]);
    EXPECT_EQ(p.position, (os::Point{rects[i].left, rects[i].top}));
    EXPECT_TRUE(std::ranges::all_of(p.surface.pixels, [](std::uint32_t px) { return px == kOverlayDim; }));
  }
  EXPECT_EQ(windows().get_foreground_window(), foreground);
}

TEST_F(FieldOverlayTest, UpdatesOfItsTagRepaintWhenTheListChangesAndAnAbsentListClosesIt) {
  ASSERT_TRUE(create());
  const os::Hwnd w = overlay_windows().at(0);
  const std::vector<MarkedField> fields = {{10, 10, 100, 20, false, {}}};
  apply_field_overlay_update({fields, tag_});
  EXPECT_EQ(pixel(w, 50, 20), kOverlayClear);
  EXPECT_EQ(pixel(w, 50, 7), kRingColour);
  const auto region = windows().snapshot(w)->region;
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rect, (os::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(region->holes, (std::vector<os::Rect>{{10, 10, 110, 30}}));
  const std::size_t updates = picture(w).updates;

  apply_field_overlay_update({fields, tag_});
  EXPECT_EQ(picture(w).updates, updates) << "an equal list paints nothing";
  apply_field_overlay_update({std::vector<MarkedField>{}, tag_ + 1000});
  EXPECT_EQ(picture(w).updates, updates) << "another pick's update is ignored";
  apply_field_overlay_update({std::nullopt, tag_ + 1000});
  EXPECT_TRUE(thread_has_field_overlay());

  apply_field_overlay_update({std::vector<MarkedField>{}, tag_});
  EXPECT_EQ(pixel(w, 50, 20), kOverlayDim);
  EXPECT_FALSE(windows().snapshot(w)->region) << "no hole, no region";

  apply_field_overlay_update({std::nullopt, tag_});
  EXPECT_FALSE(thread_has_field_overlay());
  EXPECT_EQ(field_scan_state().active_token(), 0u) << "closing ends the scan of its pick";
}

TEST_F(FieldOverlayTest, ClearingTheDimLeavesOnlyTheRings) {
  ASSERT_TRUE(create());
  const os::Hwnd w = overlay_windows().at(0);
  apply_field_overlay_update({std::vector<MarkedField>{{10, 10, 100, 20, true, {}}}, tag_});
  set_field_overlay_dim(false);
  EXPECT_EQ(pixel(w, 500, 500), kOverlayClear);
  EXPECT_EQ(pixel(w, 20, 20), kOverlayClear);
  EXPECT_EQ(pixel(w, 50, 7), kOverlayPasswordAmber);
  const std::size_t updates = picture(w).updates;
  set_field_overlay_dim(false);
  EXPECT_EQ(picture(w).updates, updates);
  set_field_overlay_dim(true);
  EXPECT_EQ(pixel(w, 500, 500), kOverlayDim);
}

TEST_F(FieldOverlayTest, TheTimerFollowsTheMonitorsAndClosesAtTheDeadlineOrWhenToldNotToStayOpen) {
  auto stay = std::make_shared<std::atomic<bool>>(true);
  ASSERT_TRUE(create(std::make_shared<std::function<bool()>>([stay] { return stay->load(); })));
  const auto before = overlay_windows();
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_EQ(overlay_windows(), before) << "nothing moved: nothing rebuilt";

  const os::Hmonitor right = add_right_monitor(96);
  field_overlay_follow_monitors(kFieldOverlayTimer + 1);
  EXPECT_EQ(overlay_windows().size(), 1u) << "another timer is not the overlay's";
  field_overlay_follow_monitors(kFieldOverlayTimer);
  ASSERT_EQ(overlay_windows().size(), 2u);

  os::MonitorLayout scaled;
  scaled.bounds = {1920, 0, 3200, 1024};
  scaled.work = scaled.bounds;
  scaled.dpi = 120;
  scaled.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().update_monitor(right, scaled);
  const auto two = overlay_windows();
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_NE(overlay_windows(), two) << "a new scale rebuilds the surfaces";

  stay->store(false);
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_FALSE(thread_has_field_overlay());
  EXPECT_TRUE(overlay_windows().empty());

  field_scan_state().begin(tag_, std::nullopt);
  ASSERT_TRUE(create());
  desktop_.clock().advance(std::chrono::seconds(124));
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_TRUE(thread_has_field_overlay());
  desktop_.clock().advance(std::chrono::seconds(1));
  apply_field_overlay_update({std::vector<MarkedField>{{10, 10, 100, 20, false, {}}}, tag_});
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_FALSE(thread_has_field_overlay());
}

TEST_F(FieldOverlayTest, AMonitorThatGoesIsFollowedAndNoReadableMonitorKeepsTheSurfaces) {
  const os::Hmonitor right = add_right_monitor(96);
  ASSERT_TRUE(create());
  ASSERT_EQ(overlay_windows().size(), 2u);
  desktop_.monitors().remove_monitor(right);
  field_overlay_follow_monitors(kFieldOverlayTimer);
  const auto left = overlay_windows();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(windows().snapshot(left[0])->rect, (os::Rect{0, 0, 1920, 1080}));

  // Every monitor unreadable for a moment (a display change under way): nothing to rebuild for.
  const os::Hmonitor primary = desktop_.monitors().enum_display_monitors().at(0);
  os::MonitorLayout unreadable;
  unreadable.bounds = {0, 0, 1920, 1080};
  unreadable.work = unreadable.bounds;
  unreadable.primary = true;
  unreadable.info_fails = true;
  desktop_.monitors().update_monitor(primary, unreadable);
  field_overlay_follow_monitors(kFieldOverlayTimer);
  EXPECT_TRUE(thread_has_field_overlay());
  EXPECT_EQ(overlay_windows(), left);
}

// 16384 x 16384 takes a 1 GiB bitmap, within what one may be: painted and holed like any other.
TEST_F(FieldOverlayTest, ASixteenThousandPixelMonitorIsPaintedWhole) {
  os::MonitorLayout huge;
  huge.bounds = {1920, 0, 1920 + 16384, 16384};
  huge.work = huge.bounds;
  huge.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(huge);
  ASSERT_TRUE(create());
  const os::Hwnd w = overlay_windows().at(1);
  apply_field_overlay_update({std::vector<MarkedField>{{1920 + 16200, 16300, 100, 20, false, {}}}, tag_});
  EXPECT_EQ(pixel(w, 16250, 16310), kOverlayClear);
  EXPECT_EQ(pixel(w, 16250, 16297), kRingColour);
  EXPECT_EQ(pixel(w, 16383, 16383), kOverlayDim);
  EXPECT_EQ(windows().snapshot(w)->region->holes, (std::vector<os::Rect>{{16200, 16300, 16300, 16320}}));
}

TEST_F(FieldOverlayTest, AStuckScanClosesTheOverlayAndThePickGoesOn) {
  testing::LogCapture log;
  ASSERT_TRUE(create());
  field_scan_state().write_scan_heartbeat(scan_clock_ms() - 6000);
  field_scan_state().set_scan_busy(true);
  field_overlay_follow_monitors(kFieldOverlayTimer);
  field_scan_state().set_scan_busy(false);
  EXPECT_FALSE(thread_has_field_overlay());
  EXPECT_TRUE(log.has(spdlog::level::warn, "the field scan stopped answering; the pick goes on without its overlay"));
  EXPECT_EQ(log.lines().at(0).target, "quillmere_platform_windows::field_overlay");
}

TEST_F(FieldOverlayTest, MonitorsThatCannotBeFollowedCloseTheOverlay) {
  testing::LogCapture log;
  ASSERT_TRUE(create());
  add_right_monitor(96);
  windows().set_creation_failure(os::kErrorNotEnoughMemory);
  field_overlay_follow_monitors(kFieldOverlayTimer);
  windows().set_creation_failure(std::nullopt);
  EXPECT_FALSE(thread_has_field_overlay());
  EXPECT_TRUE(log.contains("the field overlay could not follow the monitors: "));
}

TEST_F(FieldOverlayTest, CreationFailuresAreGivenAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(bool)> fault;
    const char* text;
  };
  const Case cases[] = {
      {"CreateWindowExW",
       [&](bool on) { windows().set_creation_failure(on ? std::optional<std::uint32_t>(os::kErrorNotEnoughMemory) : std::nullopt); },
       "CreateWindowExW"},
      {"CreateDIBSection",
       [&](bool on) {
         gdi().set_failure(os::SimulatedGdi::Call::kCreateDibSection,
                           on ? std::optional<std::uint32_t>(os::kErrorNotEnoughMemory) : std::nullopt);
       },
       "CreateDIBSection"},
      {"CreateCompatibleDC",
       [&](bool on) {
         gdi().set_failure(os::SimulatedGdi::Call::kCreateCompatibleDc,
                           on ? std::optional<std::uint32_t>(os::kErrorNotEnoughMemory) : std::nullopt);
       },
       "CreateCompatibleDC failed"},
  };
  add_right_monitor(96);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault(true);
    const auto made = create();
    c.fault(false);
    ASSERT_FALSE(made);
    EXPECT_NE(platform_error_text(made.error()).find(c.text), std::string::npos) << platform_error_text(made.error());
    EXPECT_FALSE(thread_has_field_overlay());
    EXPECT_TRUE(overlay_windows().empty());
    EXPECT_EQ(gdi().live_objects(), 0u);
  }
}

TEST_F(FieldOverlayTest, AMonitorTooLargeForABitmapIsRefusedBeforeAnythingIsAllocated) {
  os::MonitorLayout huge;
  huge.bounds = {1920, 0, 1920 + 40000, 20000};
  huge.work = huge.bounds;
  huge.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(huge);
  const auto made = create();
  ASSERT_FALSE(made);
  EXPECT_NE(platform_error_text(made.error()).find("CreateDIBSection"), std::string::npos);
}

}  // namespace
}  // namespace qm::platform
