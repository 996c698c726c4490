// The screen colour pick over a real X display: the screen frozen under an override-redirect
// window, the box drawn beside the pointer from the pick's own rules, pointer and keyboard held,
// and what the user does (xdotool, another client) deciding the outcome.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/headless_shell.h"
#include "app/startup/exit_cleanup.h"
#include "app/startup/program_windows.h"
#include "app/startup/testing/headless_start.h"
#include "app/state/app_state.h"
#include "os/desktop_clock.h"
#include "os/frozen_screens.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/x11/x11_driver.h"
#include "platform/screen_pick/screen_picker.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/x11/testing/x11_session.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qm::platform {
namespace {

using testing::wait_until;

constexpr std::uint32_t kBackdrop = 0x3366CC;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBoxBackground = 0x202020;

// Another client on the test's display: paints the screen, reads it back as the user sees it,
// and does what other programs do to the pick (take the focus, unmap its window, hold a grab).
class ScreenOnX {
 public:
  explicit ScreenOnX(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    root_ = DefaultRootWindow(display_);
    // A display that goes away ends this client's calls, not the test.
    XSetIOErrorExitHandler(display_, [](Display*, void* lost) { *static_cast<bool*>(lost) = true; }, &lost_);
  }
  ~ScreenOnX() {
    if (display_ == nullptr) return;
    if (!lost_)
      for (Window w : windows_) XDestroyWindow(display_, w);
    XCloseDisplay(display_);
  }
  ScreenOnX(const ScreenOnX&) = delete;
  ScreenOnX& operator=(const ScreenOnX&) = delete;

  bool open() const { return display_ != nullptr; }

  void backdrop(std::uint32_t colour) {
    XSetWindowBackground(display_, root_, colour);
    XClearWindow(display_, root_);
    XSync(display_, False);
  }
  // A window of one colour that no window manager moves or frames.
  Window paint(int x, int y, int width, int height, std::uint32_t colour) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    const Window w = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                   &attributes);
    XMapRaised(display_, w);
    XSync(display_, False);
    windows_.push_back(w);
    return w;
  }
  void unmap(Window w) {
    XUnmapWindow(display_, w);
    XSync(display_, False);
  }
  std::uint32_t pixel(int x, int y) {
    XImage* image = XGetImage(display_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const auto p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return p;
  }
  // The pixels of a rectangle of the screen, top-down.
  std::vector<std::uint32_t> area(int x, int y, int width, int height) {
    std::vector<std::uint32_t> out;
    XImage* image = XGetImage(display_, root_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        out.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }
  // A box of the pick's background drawn exactly over this rectangle: its corners are the box's,
  // the pixels just outside them are not.
  bool box_at(int left, int top, int width, int height) {
    const int right = left + width - 1, bottom = top + height - 1;
    for (auto [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}})
      if (pixel(x, y) != kBoxBackground) return false;
    for (auto [x, y] : {std::pair{left - 1, top}, {right + 1, bottom}, {left, top - 1}, {right, bottom + 1}})
      if (x >= 0 && y >= 0 && x < 1920 && y < 1080 && pixel(x, y) == kBoxBackground) return false;
    return true;
  }
  // The pick's window, once it is on the screen.
  Window pick_window() {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return None;
    for (unsigned int i = 0; i < count; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        XWindowAttributes attributes{};
        if (std::string_view(hint.res_class) == "Quillmere.Pipette" &&
            XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
          found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  Window focused() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  bool grab_pointer() {
    const bool held = XGrabPointer(display_, root_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                   CurrentTime) == GrabSuccess;
    XSync(display_, False);
    return held;
  }
  bool grab_keyboard() {
    const bool held = XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XSync(display_, False);
    return held;
  }
  void ungrab() {
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
  }
  std::pair<int, int> pointer() {
    Window root = None, child = None;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, root_, &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }
  // The user's resources as a desktop's settings daemon sets them, read by each new connection.
  void resources(const std::string& text) {
    XChangeProperty(display_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
  Window root_ = None;
  std::vector<Window> windows_;
  bool lost_ = false;
};

class X11ScreenPickTest : public ::testing::Test {
 public:
  bool xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return session_->output_of(arguments).has_value();
  }
  bool move(int x, int y) { return xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

 protected:
  void SetUp() override {
    session_ = testing::X11Session::start(window_manager());
    ASSERT_TRUE(session_) << "no display could be started";
    auto driver = os::X11Driver::start(desktop_, {.display_name = session_->display(),
                                                  .request_timeout = std::chrono::milliseconds(300),
                                                  .on_owner_notice = {}});
    ASSERT_TRUE(driver) << driver.error();
    driver_ = std::move(*driver);
    screen_ = std::make_unique<ScreenOnX>(session_->display());
    ASSERT_TRUE(screen_->open());
    screen_->backdrop(kBackdrop);
  }
  void TearDown() override {
    // A pick still open ends with its display; its thread is joined before anything goes.
    if (pick_.valid()) {
      screen_.reset();
      session_->end_server();
      pick_.wait();
    }
    screen_.reset();
    driver_.reset();
    session_.reset();
  }

  virtual bool window_manager() const { return true; }
  ScreenPicker picker() {
    return ScreenPicker(desktop_.threads(), {desktop_.windows(), desktop_.monitors(), desktop_.input(), desktop_.gdi(),
                                             desktop_.frozen_screens()});
  }
  void start_pick() {
    pick_ = std::async(std::launch::async, [this] { return picker().pick(); });
  }
  PickThreadAnswer answer() {
    if (pick_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the pick never ended";
      (void)xdotool({"key", "Escape"});
      if (pick_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A pick that Escape does not end either cannot be joined: nothing after it can run.
        std::fputs("the pick hangs; ending the test binary\n", stderr);
        std::abort();
      }
    }
    return pick_.get();
  }
  // The pick's colour, none for no colour; a failed pick fails the test.
  std::optional<std::uint32_t> colour() {
    const PickThreadAnswer a = answer();
    if (!a || !*a) {
      ADD_FAILURE() << "the pick failed: " << (!a ? a.error() : platform_error_text(a->error()));
      return std::nullopt;
    }
    return **a;
  }
  // The pick is open once its box is drawn beside the pointer (at 96 DPI, right of and below it).
  ::testing::AssertionResult box_beside(int x, int y) {
    if (wait_until([&] { return screen_->box_at(x + 20, y + 20, 137, 165); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no box beside " << x << ", " << y << ": " << pick_state();
  }
  // What became of the pick, for a failure's message.
  std::string pick_state() {
    if (!pick_.valid()) return "no pick";
    if (pick_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      const auto [px, py] = screen_->pointer();
      return "the pick is open, the pointer at " + std::to_string(px) + ", " + std::to_string(py) +
             (screen_->pick_window() != 0 ? ", its window shown" : ", no window of it shown");
    }
    const PickThreadAnswer a = pick_.get();
    if (!a) return "the pick thread: " + a.error();
    if (!*a) return "the pick failed: " + platform_error_text(a->error());
    return **a ? "the pick ended with a colour" : "the pick ended without a colour";
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root(), os::ClockMode::kManual};
  std::unique_ptr<testing::X11Session> session_;
  std::unique_ptr<os::X11Driver> driver_;
  std::unique_ptr<ScreenOnX> screen_;
  std::future<PickThreadAnswer> pick_;
};

TEST_F(X11ScreenPickTest, AClickTakesTheColourOfTheFrozenScreenAndTheRealScreenComesBackAfterTheRelease) {
  const Window red = screen_->paint(100, 100, 200, 200, kRed);
  ASSERT_TRUE(wait_until([&] { return screen_->pixel(150, 150) == kRed; }));
  ASSERT_TRUE(move(150, 150));
  start_pick();
  ASSERT_TRUE(box_beside(150, 150));
  ASSERT_NE(screen_->pick_window(), 0u);

  // The red window goes; the frozen screen still shows it where the box does not cover it.
  screen_->unmap(red);
  EXPECT_EQ(screen_->pixel(120, 120), kRed);
  EXPECT_EQ(screen_->pixel(290, 110), kRed);

  ASSERT_TRUE(xdotool({"click", "1"}));
  EXPECT_EQ(colour(), kRed);
  EXPECT_TRUE(wait_until([&] { return screen_->pick_window() == 0; })) << "the pick window stayed";
  EXPECT_TRUE(wait_until([&] { return screen_->pixel(120, 120) == kBackdrop; }));
}

// What the user does once the box is drawn, and the pick's answer.
struct OutcomeCase {
  const char* name;
  std::function<void(X11ScreenPickTest&, ScreenOnX&)> act;
  std::optional<std::uint32_t> colour;
};

class X11ScreenPickOutcomeTest : public X11ScreenPickTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(X11ScreenPickOutcomeTest, TheInputDecides) {
  screen_->paint(100, 100, 200, 200, kRed);
  ASSERT_TRUE(wait_until([&] { return screen_->pixel(150, 150) == kRed; }));
  ASSERT_TRUE(move(150, 150));
  start_pick();
  ASSERT_TRUE(box_beside(150, 150));
  GetParam().act(*this, *screen_);
  EXPECT_EQ(colour(), GetParam().colour);
  EXPECT_TRUE(wait_until([&] { return screen_->pick_window() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, X11ScreenPickOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Enter", [](auto& t, auto&) { ASSERT_TRUE(t.xdotool({"key", "Return"})); }, kRed},
        OutcomeCase{"Space", [](auto& t, auto&) { ASSERT_TRUE(t.xdotool({"key", "space"})); }, kRed},
        OutcomeCase{"Escape", [](auto& t, auto&) { ASSERT_TRUE(t.xdotool({"key", "Escape"})); }, std::nullopt},
        OutcomeCase{"RightClick", [](auto& t, auto&) { ASSERT_TRUE(t.xdotool({"click", "3"})); }, std::nullopt},
        // A colour picked with the button down stays through Escape; the pick ends at the release.
        OutcomeCase{"PressEscapeRelease",
                    [](auto& t, auto&) {
                      ASSERT_TRUE(t.xdotool({"mousedown", "1"}));
                      ASSERT_TRUE(t.xdotool({"key", "Escape"}));
                      ASSERT_TRUE(t.xdotool({"mouseup", "1"}));
                    },
                    kRed},
        // Shift+Right five times: 50 pixels, off the red window onto the backdrop.
        OutcomeCase{"ShiftRightFiveTimesMovesFiftyPixels",
                    [](auto& t, auto& screen) {
                      for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.xdotool({"key", "shift+Right"}));
                      ASSERT_TRUE(wait_until([&] { return screen.pointer() == std::pair{200, 150}; }));
                      ASSERT_TRUE(t.move(295, 150));
                      ASSERT_TRUE(t.xdotool({"key", "Right", "Right", "Right", "Right", "Right", "Return"}));
                    },
                    kBackdrop},
        OutcomeCase{"AnotherWindowTakesTheFocus",
                    [](auto&, auto& screen) { screen.focus(screen.paint(1500, 800, 50, 50, 0x00FF00)); },
                    std::nullopt},
        OutcomeCase{"ThePickWindowIsUnmapped", [](auto&, auto& screen) { screen.unmap(screen.pick_window()); },
                    std::nullopt}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Without a window manager nothing else gives the focus back when the pick's window goes.
class X11ScreenPickWithoutWindowManagerTest : public X11ScreenPickTest {
 protected:
  bool window_manager() const override { return false; }
};

TEST_F(X11ScreenPickWithoutWindowManagerTest, TheFocusGoesBackToTheWindowThatHadItUnlessAnotherWindowTookIt) {
  const Window editor = screen_->paint(600, 600, 300, 200, 0x808080);
  screen_->focus(editor);
  ASSERT_EQ(screen_->focused(), editor);
  ASSERT_TRUE(move(150, 150));
  start_pick();
  ASSERT_TRUE(box_beside(150, 150));
  EXPECT_NE(screen_->focused(), editor);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(colour(), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return screen_->focused() == editor; })) << "the focus stayed away";

  start_pick();
  ASSERT_TRUE(box_beside(150, 150));
  const Window other = screen_->paint(1500, 800, 50, 50, 0x00FF00);
  screen_->focus(other);
  EXPECT_EQ(colour(), std::nullopt);
  EXPECT_EQ(screen_->focused(), other);
}

TEST_F(X11ScreenPickTest, TwoMinutesOnTheDesktopsClockEndTheLeftPickWithoutAColour) {
  ASSERT_TRUE(move(400, 400));
  start_pick();
  ASSERT_TRUE(box_beside(400, 400));
  desktop_.clock().advance(std::chrono::milliseconds(119'999));
  // Still open: the box follows the pointer.
  ASSERT_TRUE(move(600, 300));
  ASSERT_TRUE(box_beside(600, 300)) << "the pick must go on until its two minutes";
  desktop_.clock().advance(std::chrono::milliseconds(1));
  EXPECT_EQ(colour(), std::nullopt);
}

TEST_F(X11ScreenPickTest, TheBoxFollowsThePointerAndFlipsAtTheRightAndBottomEdges) {
  ASSERT_TRUE(move(400, 400));
  start_pick();
  ASSERT_TRUE(box_beside(400, 400));
  ASSERT_TRUE(move(1900, 500));
  EXPECT_TRUE(wait_until([&] { return screen_->box_at(1900 - 20 - 137, 520, 137, 165); })) << "no flip to the left";
  // The old box is the frozen screen again.
  EXPECT_EQ(screen_->pixel(420, 420), kBackdrop);
  ASSERT_TRUE(move(1900, 1070));
  EXPECT_TRUE(wait_until([&] { return screen_->box_at(1900 - 20 - 137, 1070 - 20 - 165, 137, 165); }))
      << "no flip to the upper left";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(colour(), std::nullopt);
}

// The box at the screen's DPI (Xft.dpi): its size, the swatch of the colour under the pointer,
// the magnified centre framed white, and the colour's text drawn in light grey.
struct DpiCase {
  const char* resources;
  int gap, side, label, border, cell;
};

class X11ScreenPickDpiTest : public X11ScreenPickTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(X11ScreenPickDpiTest, TheBoxIsSizedForTheScreensDpi) {
  const DpiCase& c = GetParam();
  screen_->resources(c.resources);
  screen_->paint(300, 300, 100, 100, kRed);
  ASSERT_TRUE(wait_until([&] { return screen_->pixel(350, 350) == kRed; }));
  ASSERT_TRUE(move(350, 350));
  start_pick();
  const int left = 350 + c.gap, top = 350 + c.gap;
  ASSERT_TRUE(wait_until([&] { return screen_->box_at(left, top, c.side, c.side + c.label); }))
      << "no box of " << c.side << " x " << c.side + c.label;
  const std::vector<std::uint32_t> box = screen_->area(left, top, c.side, c.side + c.label);
  const auto at = [&](int x, int y) { return box[static_cast<std::size_t>(y) * c.side + x]; };
  // The centre cell: white frame, the red sample inside it.
  const int centre = c.border + 7 * c.cell;
  EXPECT_EQ(at(centre, centre), 0xFFFFFFu);
  EXPECT_EQ(at(centre + c.cell / 2, centre + c.cell / 2), kRed);
  // The swatch in the strip under the grid.
  const int inset = c.label / 6 >= 3 ? c.label / 6 : 2;
  EXPECT_EQ(at(c.border + inset, c.side + inset), 0x606060u);
  EXPECT_EQ(at(c.border + c.label / 2, c.side + c.label / 2), kRed);
  // The text right of the swatch: some of its pixels are the text's light grey.
  int light = 0;
  for (int y = c.side; y < c.side + c.label - c.border; ++y)
    for (int x = c.border + c.label; x < c.side - c.border; ++x)
      if ((at(x, y) & 0xFF) >= 0xC0 && (at(x, y) >> 16) >= 0xC0) ++light;
  EXPECT_GT(light, 10) << "no text drawn";
  ASSERT_TRUE(xdotool({"key", "Return"}));
  EXPECT_EQ(colour(), kRed);
}

INSTANTIATE_TEST_SUITE_P(Dpi, X11ScreenPickDpiTest,
                         ::testing::Values(DpiCase{"", 20, 137, 28, 1, 9},
                                           DpiCase{"Xft.dpi:\t144\n", 30, 15 * 14 + 4, 42, 2, 14}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                           return info.index == 0 ? std::string("NoXftDpiIs96") : std::string("XftDpi144");
                         });

TEST_F(X11ScreenPickTest, AGrabAnotherProgramHoldsRefusesThePickAndLeavesNothingBehind) {
  for (const bool pointer : {true, false}) {
    SCOPED_TRACE(pointer ? "pointer" : "keyboard");
    ASSERT_TRUE(pointer ? screen_->grab_pointer() : screen_->grab_keyboard());
    const PickThreadAnswer refused = picker().pick();
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(platform_error_text(refused->error()),
              pointer ? "the pointer is held by another program" : "the keyboard is held by another program");
    EXPECT_EQ(screen_->pick_window(), 0u);
    screen_->ungrab();
    // Nothing of the pick holds the pointer or the keyboard.
    EXPECT_TRUE(screen_->grab_pointer());
    EXPECT_TRUE(screen_->grab_keyboard());
    screen_->ungrab();
  }
}

TEST_F(X11ScreenPickTest, ADisplayThatGoesAwayEndsThePickWithoutAColour) {
  ASSERT_TRUE(move(400, 400));
  start_pick();
  ASSERT_TRUE(box_beside(400, 400));
  screen_.reset();  // the test's own connection would end the process with the display
  session_->end_server();
  EXPECT_EQ(colour(), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return !driver_->running(); }));
  // A pick on no display says so.
  const PickThreadAnswer none = picker().pick();
  ASSERT_TRUE(none);
  ASSERT_FALSE(*none);
  EXPECT_EQ(platform_error_text(none->error()), "the X display could not be opened");
}

}  // namespace
}  // namespace qm::platform

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using testing::wait_until;

// The settings page's pick through the program's own start over the X desktop.
TEST(X11ScreenPickCommandTest, ThePickCommandOfTheRealStartPicksOffTheXScreen) {
  testing::TempEnv env;
  testing::LogCapture log;
  os::Desktop desktop{env.os_root(), os::ClockMode::kRealTime};
  auto session = testing::X11Session::start();
  ASSERT_TRUE(session);
  auto driver = os::X11Driver::start(desktop, {.display_name = session->display(),
                                               .request_timeout = std::chrono::milliseconds(300),
                                               .on_owner_notice = {}});
  ASSERT_TRUE(driver) << driver.error();
  platform::ScreenOnX screen(session->display());
  ASSERT_TRUE(screen.open());
  screen.backdrop(0x12AB34);
  ASSERT_TRUE(session->output_of({"xdotool", "mousemove", "700", "500"}));
  {
    HeadlessShell shell;
    runtime::Runtime runtime{{.worker_threads = 2}};
    RuntimeSource source = [&runtime]() -> runtime::Runtime& { return runtime; };
    auto started = start_headless(shell, desktop, env.data_dir(), source);
    ASSERT_TRUE(started) << started.error();
    auto call = shell.invoke("settings", "pick_screen_colour", ordered_json::object());
    EXPECT_TRUE(wait_until([&] { return screen.box_at(720, 520, 137, 165); })) << "no pick on the X screen";
    // A second pick while this one is open.
    auto second = shell.invoke("settings", "pick_screen_colour", ordered_json::object()).wait();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->ok);
    EXPECT_EQ(second->text, "a pick is open already");
    ASSERT_TRUE(session->output_of({"xdotool", "key", "Return"}));
    auto answer = call.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << answer->text;
    EXPECT_EQ(answer->text, "\"#12AB34\"");
    if (auto app = started->records->find<AppState>()) exit_cleanup(*app);
    started->windows.reset();
    shell.state().manage_all(StateStore{});
  }
  driver->reset();
}

}  // namespace
}  // namespace qm::app
