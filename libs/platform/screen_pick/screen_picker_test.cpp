#include "platform/screen_pick/screen_picker.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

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
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using PickResult = std::expected<std::optional<std::uint32_t>, PlatformError>;

// The user before the screen: red in the top-left quarter, blue beside it, and the pick on a
// thread of its own, as the program runs it.
class ScreenPickTest : public ::testing::Test {
 public:
  ScreenPickTest() {
    gdi().paint_screen({0, 0, 960, 540}, 0xFF0000);
    gdi().paint_screen({960, 0, 1920, 540}, 0x0000FF);
    desktop_.windows().note_input_received(desktop_.processes().get_current_process_id());
  }
  ~ScreenPickTest() override {
    if (thread_.joinable()) thread_.join();
  }

  os::SimulatedGdi& gdi() { return desktop_.gdi(); }
  os::SimulatedInput& input() { return desktop_.input(); }
  os::SimulatedWindows& windows() { return desktop_.windows(); }

  void start() {
    auto made = desktop_.threads().create_thread("quillmere-pipette", [this, done = std::move(promise_)]() mutable {
      done.set_value(screen_pick_window({desktop_.windows(), desktop_.monitors(), desktop_.input(), desktop_.gdi()}));
    });
    ASSERT_TRUE(made) << made.error();
    thread_ = std::move(*made);
  }
  // The pick's window once it is up and has handled what it was given so far.
  os::Hwnd window() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    os::Hwnd found = 0;
    while ((found = windows().find_window_ex(0, 0, kPickWindowClass, std::nullopt)) == 0 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(windows().wait_until_idle());
    return found;
  }
  PickResult result() {
    EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return result_.get();
  }
  bool still_open() {
    EXPECT_TRUE(windows().wait_until_idle());
    return result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }
  std::vector<os::SimulatedGdi::DrawnText> texts(os::Hwnd window) {
    auto surface = gdi().window_surface(window);
    return surface ? surface->texts : std::vector<os::SimulatedGdi::DrawnText>{};
  }
  std::uint32_t pixel(os::Hwnd window, std::int32_t x, std::int32_t y) {
    auto surface = gdi().window_surface(window);
    if (!surface) return 0xDEAD;
    return surface->pixels.at(static_cast<std::size_t>(y) * surface->width + x);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::promise<PickResult> promise_;
  std::future<PickResult> result_ = promise_.get_future();
  std::thread thread_;
};

TEST_F(ScreenPickTest, TheUsersInputDecidesTheOutcome) {
  struct Case {
    const char* name;
    std::function<void(ScreenPickTest&)> act;
    std::optional<std::uint32_t> colour;
  };
  const std::vector<Case> cases = {
      {"enter on red", [](ScreenPickTest& t) { t.input().press(os::kVkReturn); }, 0xFF0000},
      {"space on blue",
       [](ScreenPickTest& t) {
         t.input().move_mouse({1500, 100});
         t.input().press(os::kVkSpace);
       },
       0x0000FF},
      {"escape", [](ScreenPickTest& t) { t.input().press(os::kVkEscape); }, std::nullopt},
      {"a click where nothing was painted", [](ScreenPickTest& t) { t.input().click({500, 900}); }, 0x000000},
      {"a right click",
       [](ScreenPickTest& t) {
         t.input().mouse_button(os::kVkRButton, true);
         t.input().mouse_button(os::kVkRButton, false);
       },
       std::nullopt},
      {"another window comes to the front",
       [](ScreenPickTest& t) {
         t.windows().user_activates(t.windows().create_foreign_window({4711, 0, "Notepad", "Untitled - Notepad"}));
       },
       std::nullopt},
      {"two minutes alone",
       [](ScreenPickTest& t) { t.desktop_.clock().advance(std::chrono::milliseconds(kPickTimeoutMs)); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    promise_ = {};
    result_ = promise_.get_future();
    if (thread_.joinable()) thread_.join();
    input().move_mouse({100, 100});
    windows().note_input_received(desktop_.processes().get_current_process_id());
    start();
    ASSERT_NE(window(), 0u);
    c.act(*this);
    PickResult got = result();
    ASSERT_TRUE(got) << platform_error_text(got.error());
    EXPECT_EQ(*got, c.colour);
    thread_.join();
    EXPECT_EQ(windows().find_window_ex(0, 0, kPickWindowClass, std::nullopt), 0u);
    EXPECT_EQ(gdi().live_objects(), 0u);
  }
}

TEST_F(ScreenPickTest, APickByMouseEndsWithTheReleaseAndKeepsItsColour) {
  input().move_mouse({100, 100});
  start();
  ASSERT_NE(window(), 0u);
  input().mouse_button(os::kVkLButton, true);
  input().press(os::kVkEscape);  // too late: the colour is taken
  EXPECT_TRUE(still_open()) << "the button is still held";
  input().mouse_button(os::kVkLButton, false);
  EXPECT_EQ(result().value_or(std::nullopt), std::optional<std::uint32_t>(0xFF0000));

  // A right click while the left button holds a picked colour leaves the colour.
  thread_.join();
  promise_ = {};
  result_ = promise_.get_future();
  input().move_mouse({1500, 100});
  start();
  ASSERT_NE(window(), 0u);
  input().mouse_button(os::kVkLButton, true);
  input().mouse_button(os::kVkRButton, true);
  input().mouse_button(os::kVkRButton, false);
  EXPECT_EQ(result().value_or(std::nullopt), std::optional<std::uint32_t>(0x0000FF));
  input().mouse_button(os::kVkLButton, false);
}

TEST_F(ScreenPickTest, ArrowKeysMoveTheCursorAndTheMagnifierFollows) {
  input().move_mouse({100, 100});
  start();
  const os::Hwnd pick = window();
  ASSERT_NE(pick, 0u);
  // The frozen copy with the magnifier beside the cursor: 137 x 165 at 96 DPI, 20 pixels off.
  EXPECT_EQ(pixel(pick, 50, 50), 0xFF0000u);
  EXPECT_EQ(pixel(pick, 120, 120), 0x202020u) << "the box's frame";
  auto drawn = texts(pick);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "#FF0000");
  EXPECT_EQ(drawn[0].face, "Segoe UI");
  EXPECT_EQ(drawn[0].font_height, -13);
  EXPECT_EQ(drawn[0].colour, 0xF2F2F2u);
  EXPECT_EQ(drawn[0].rect, (os::Rect{120 + 1 + 28, 120 + 165 - 28, 120 + 137 - 1, 120 + 165 - 1}));

  // The stand-in's key state is the keyboard's now, so Shift stays down until the pick read it.
  input().key_down(os::kVkShift);
  for (int i = 0; i < 5; ++i) input().press(os::kVkRight);
  ASSERT_TRUE(windows().wait_until_idle());
  input().key_up(os::kVkShift);
  input().press(os::kVkDown);
  ASSERT_TRUE(windows().wait_until_idle());
  EXPECT_EQ(desktop_.monitors().cursor(), (os::Point{150, 101}));
  EXPECT_EQ(pixel(pick, 121, 121), 0xFF0000u) << "the old box's place shows the copy again";
  EXPECT_EQ(pixel(pick, 170, 121), 0x202020u);
  input().press(os::kVkEscape);
  EXPECT_EQ(result().value_or(0xFFFFFFFF), std::nullopt);
}

// Painting keeps its buffer and font from one move to the next. A drawing object that cannot be
// made while the box moves is no failure of the pick: that paint is skipped, the next one makes
// what is missing, and everything is released with the pick.
TEST_F(ScreenPickTest, AFailureWhileTheBoxMovesSkipsThatPaintAndTheNextOneDrawsIt) {
  using Call = os::SimulatedGdi::Call;
  input().move_mouse({100, 100});
  start();
  const os::Hwnd pick = window();
  ASSERT_NE(pick, 0u);
  const std::size_t objects = gdi().live_objects();
  for (const Call call : {Call::kCreateCompatibleDc, Call::kCreateCompatibleBitmap, Call::kSelectObject, Call::kCreateFont}) {
    SCOPED_TRACE(static_cast<int>(call));
    gdi().set_failure(call, 8u);
    input().move_mouse({300, 300});  // a larger region than the first moves': a new buffer
    ASSERT_TRUE(windows().wait_until_idle());
    gdi().set_failure(call, std::nullopt);
    input().move_mouse({100, 100});
    input().move_mouse({310, 300});
    ASSERT_TRUE(windows().wait_until_idle());
    EXPECT_TRUE(still_open());
    EXPECT_EQ(pixel(pick, 310 + 20, 300 + 20), 0x202020u) << "the box's frame, drawn again";
    auto drawn = texts(pick);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().text, "#FF0000");
    EXPECT_EQ(drawn.back().rect.left, 310 + 20 + 1 + 28) << "the text of the box drawn last";
  }
  EXPECT_LE(gdi().live_objects(), objects + 3) << "one buffer, its bitmap and one font are kept, no more";
  input().press(os::kVkEscape);
  EXPECT_EQ(result().value_or(0xFFFFFFFF), std::nullopt);
  thread_.join();
  EXPECT_EQ(gdi().live_objects(), 0u);
}

TEST_F(ScreenPickTest, TheMagnifierTakesTheSizeOfTheMonitorUnderTheCursor) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 4480, 1440};
  right.work = right.bounds;
  right.dpi = 144;
  right.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(right);
  gdi().paint_screen({1920, 0, 4480, 1440}, 0x2F7D32);
  input().move_mouse({1000, 1000});
  start();
  const os::Hwnd pick = window();
  ASSERT_NE(pick, 0u);
  input().move_mouse({2000, 100});
  ASSERT_TRUE(windows().wait_until_idle());
  auto drawn = texts(pick);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().text, "#2F7D32");
  EXPECT_EQ(drawn.back().font_height, -20);
  // At 150 %: cell 14, border 2, so the box is 214 pixels wide, 30 pixels right of the cursor.
  EXPECT_EQ(drawn.back().rect.right, 2000 + 30 + 214 - 2);
  input().press(os::kVkEscape);
  EXPECT_TRUE(result());
}

TEST_F(ScreenPickTest, AFailureAtEachStepIsAnsweredAndReleasesWhatWasMade) {
  using Call = os::SimulatedGdi::Call;
  struct Case {
    std::optional<Call> call;
    bool window_fails;
    const char* error;
  };
  const std::vector<Case> cases = {
      {Call::kGetDc, false, "GetDC: Win32 error 0x80070008"},
      {Call::kCreateCompatibleDc, false, "no memory for the screen's photo"},
      {Call::kCreateDibSection, false, "no memory for the screen's photo"},
      {Call::kSelectObject, false, "no memory for the screen's photo"},
      {Call::kBitBlt, false, "BitBlt: Win32 error 0x0"},
      {std::nullopt, true, "CreateWindowExW: Win32 error 0x80070008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    if (c.call) gdi().set_failure(*c.call, *c.call == Call::kBitBlt ? 0u : 8u);
    if (c.window_fails) windows().set_creation_failure(8u);
    PickResult got = screen_pick_window({desktop_.windows(), desktop_.monitors(), desktop_.input(), desktop_.gdi()});
    ASSERT_FALSE(got);
    EXPECT_EQ(platform_error_text(got.error()), c.error);
    EXPECT_EQ(gdi().live_objects(), 0u);
    if (c.call) gdi().set_failure(*c.call, std::nullopt);
    windows().set_creation_failure(std::nullopt);
  }
  // No monitor at all: nothing to pick from.
  desktop_.monitors().remove_monitor(desktop_.monitors().primary_monitor());
  PickResult got = screen_pick_window({desktop_.windows(), desktop_.monitors(), desktop_.input(), desktop_.gdi()});
  ASSERT_FALSE(got);
  EXPECT_EQ(platform_error_text(got.error()), "no screen to pick from");
}

}  // namespace
}  // namespace qm::platform
