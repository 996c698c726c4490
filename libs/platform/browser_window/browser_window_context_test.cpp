#include "platform/browser_window/browser_window_context.h"

#include <cmath>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/browser_window/render_widgets.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kBrowser = 6100;

// Knows every window of the browser's process.
class BrowserFacts final : public AppFactsReader {
 public:
  explicit BrowserFacts(const os::Windows& windows) : windows_(windows) {}
  std::optional<AppFacts> app_of_window(std::uint64_t window) const override {
    if (windows_.get_window_thread_process_id(window).process_id != kBrowser) return std::nullopt;
    return AppFacts{"Chrome", "chrome", std::nullopt, std::nullopt, window, kBrowser};
  }

 private:
  const os::Windows& windows_;
};

class BrowserWindowTest : public ::testing::Test {
 protected:
  os::Hwnd open_browser(os::Rect rect = {0, 0, 1000, 800}, std::uint32_t thread = 0) {
    return windows().create_foreign_window(
        {.process_id = kBrowser, .thread_id = thread, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = rect});
  }
  os::Hwnd widget(os::Hwnd parent, os::Rect rect, bool visible = true) {
    return windows().create_foreign_window({.process_id = kBrowser,
                                            .thread_id = windows().get_window_thread_process_id(parent).thread_id,
                                            .class_name = kRenderWidgetClass, .title = "",
                                            .style = os::kWsChild | (visible ? os::kWsVisible : 0u),
                                            .rect = rect,
                                            .parent = parent});
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  std::optional<BrowserWindowContext> context(os::Hwnd w) { return browser_window_context(windows(), w, facts_); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  BrowserFacts facts_{desktop_.windows()};
};

TEST_F(BrowserWindowTest, TheLargestOfTheFirstThreeVisibleRenderWidgetsIsTheContent) {
  os::Hwnd browser = open_browser();
  widget(browser, {0, 0, 50, 50}, false);  // hidden: not counted
  widget(browser, {0, 100, 700, 800});
  widget(browser, {700, 100, 1400, 800});  // as large as the page: the later wins
  widget(browser, {0, 0, 10, 10});
  widget(browser, {0, 0, 1000, 800});  // a fourth visible one is never compared
  EXPECT_EQ(collect_render_widgets(windows(), browser).size(), 3u);
  auto found = context(browser);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->content_rect, (core::ScreenRect{700, 100, 700, 700}));
  EXPECT_EQ(found->class_name, "Chrome_WidgetWin_1");
  EXPECT_EQ(found->window_rect, (core::ScreenRect{0, 0, 1000, 800}));
  EXPECT_EQ(found->process_id, kBrowser);
  EXPECT_EQ(found->app.display_name, "Chrome");
}

TEST_F(BrowserWindowTest, AFocusedRenderWidgetOfAnotherWindowIsNotTaken) {
  os::Hwnd browser = open_browser();
  widget(browser, {0, 100, 1000, 800});
  // A detached tab: another top-level window of the same browser thread.
  os::Hwnd detached = open_browser({1200, 0, 1800, 600}, windows().get_window_thread_process_id(browser).thread_id);
  os::Hwnd other = widget(detached, {1200, 50, 1800, 600});
  windows().user_activates(other);
  EXPECT_EQ(context(browser)->content_rect, (core::ScreenRect{0, 100, 1000, 700}));
  EXPECT_EQ(context(detached)->content_rect, (core::ScreenRect{1200, 50, 600, 550})) << "its own focused widget";
  EXPECT_FALSE(context(desktop_.windows().create_foreign_window({.process_id = 1, .class_name = "Other", .title = ""})));
}

TEST_F(BrowserWindowTest, AWindowThatClosedGivesNoRectanglesAndNoProcess) {
  os::Hwnd browser = open_browser();
  widget(browser, {0, 100, 1000, 800});
  windows().destroy_foreign_window(browser);
  // A provider that still remembers the window.
  struct Remembering final : AppFactsReader {
    std::optional<AppFacts> app_of_window(std::uint64_t w) const override { return AppFacts{"Chrome", "chrome", {}, {}, w, 0}; }
  } remembering;
  auto gone = browser_window_context(windows(), browser, remembering);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->window_rect);
  EXPECT_FALSE(gone->content_rect);
  EXPECT_EQ(gone->class_name, "");
  EXPECT_EQ(gone->process_id, 0u);
}

TEST_F(BrowserWindowTest, PageRectanglesAreScaledPlacedAndClipped) {
  const core::ScreenRect content{100, 200, 800, 600};
  const double nan = std::nan("");
  struct Row {
    PageRect page;
    std::optional<core::ScreenRect> expected;
  };
  const Row rows[] = {
      {{10.2, 0, 100, 20, 1.25}, core::ScreenRect{113, 200, 125, 25}},
      {{-50, -10, 100, 20, 1}, core::ScreenRect{100, 200, 50, 10}},
      {{900, 10, 50, 20, 1}, std::nullopt},  // wholly outside the viewport
      {{10, 10, 0, 20, 1}, std::nullopt},
      {{nan, 10, 100, 20, 1}, core::ScreenRect{100, 210, 100, 20}},
      {{10, 10, nan, 20, 1}, std::nullopt},
      {{1e300, 10, 1e300, 20, 1}, std::nullopt},
      {{-1e300, 10, 1e300, 20, 1}, std::nullopt},
      {{0, 0, 1e12, 1e12, 2}, core::ScreenRect{100, 200, 800, 600}},
  };
  for (const Row& row : rows) EXPECT_EQ(page_rect_on_screen(row.page, content), row.expected) << row.page.x;
  EXPECT_FALSE(page_rect_on_screen({0, 0, 10, 10, 1}, std::nullopt));
}

TEST_F(BrowserWindowTest, TheFieldsCentreIsKeptInThousandthsOfTheWindow) {
  BrowserWindowContext context{{}, "Chrome_WidgetWin_1", core::ScreenRect{0, 0, 1000, 800},
                               core::ScreenRect{0, 100, 1000, 700}, kBrowser};
  auto inside = browser_field_geometry({100, 100, 200, 40, 1}, context);
  EXPECT_EQ(inside.screen_rect, (core::ScreenRect{100, 200, 200, 40}));
  EXPECT_EQ(inside.centre, (220u * 1000 / 800) << 16 | 200u);
  auto outside = browser_field_geometry({1500, 100, 200, 40, 1}, context);
  EXPECT_FALSE(outside.screen_rect);
  EXPECT_FALSE(outside.centre) << "the centre lies outside the browser window";
  auto tiny = browser_field_geometry({10, 10, 0.4, 10, 1}, context);
  EXPECT_FALSE(tiny.screen_rect) << "a scaled width below 1";
  EXPECT_TRUE(tiny.centre);
  context.content_rect.reset();
  EXPECT_EQ(browser_field_geometry({100, 100, 200, 40, 1}, context), BrowserFieldGeometry{});
}

}  // namespace
}  // namespace qm::platform
