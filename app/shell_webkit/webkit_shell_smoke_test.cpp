// The real shell under a virtual display: four windows with web views, the built front end from
// the embedded files, each page's self-test through the real bridge.

#include "app/shell_webkit/webkit_shell.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_webkit/testing/foreign_site.h"
#include "app/shell_webkit/testing/xvfb_display.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"
#include "tests/support/page_test_commands.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

class WebkitShellSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit keeps caches and settings in the user's folders; these tests keep theirs apart.
    home_ = std::make_unique<testing::TempDir>();
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, (home_->path() / name).c_str(), 1);
    display_ = testing::XvfbDisplay::start();
  }
  static void TearDownTestSuite() {
    display_.reset();
    home_.reset();
  }

  void SetUp() override {
    ASSERT_NE(display_, nullptr) << "no virtual display could be started";
    auto made = WebkitShell::create(config_, {});
    ASSERT_TRUE(made) << made.error();
    shell_ = std::move(*made);
    commands_ = std::make_unique<testing::PageTestCommands>(*shell_);
    shell_->set_invoke_handler(commands_->handler());
    ASSERT_TRUE(shell_->create_windows());
  }

  // Runs the event loop until `done` holds (checked from another thread) or `limit` passes;
  // true when `done` held.
  bool run_until(std::function<bool()> done, std::chrono::milliseconds limit) {
    std::atomic<bool> met = false;
    std::jthread watch([&](std::stop_token stop) {
      const auto until = std::chrono::steady_clock::now() + limit;
      while (!stop.stop_requested() && std::chrono::steady_clock::now() < until) {
        if (done()) {
          met = true;
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
      (void)shell_->quit(0);
    });
    shell_->run();
    return met;
  }

  bool all_reported() { return commands_->reports().size() == kWindowLabels.size(); }

  static inline std::unique_ptr<testing::TempDir> home_;
  static inline std::unique_ptr<testing::XvfbDisplay> display_;
  testing::TempEnv env_;
  const AppConfiguration config_ = build_app_context(embedded_assets());
  std::unique_ptr<WebkitShell> shell_;
  std::unique_ptr<testing::PageTestCommands> commands_;
};

TEST_F(WebkitShellSmoke, EveryWindowsPageCallsACommandAndReceivesAnEventUnderThePolicy) {
  for (std::string_view label : kWindowLabels) ASSERT_TRUE(shell_->show(label));
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s)) << "not every page reported";
  const auto reports = commands_->reports();
  for (std::string_view label : kWindowLabels) {
    const std::string window(label);
    ASSERT_TRUE(reports.contains(window)) << window;
    const auto& r = reports.at(window);
    // Each page's calls arrive as its own window's: the answer and the event name it back.
    EXPECT_EQ(r.answer, (ordered_json{{"window", window}, {"pong", true}})) << window;
    EXPECT_EQ(r.event, (ordered_json{{"window", window}})) << window;
    EXPECT_TRUE(r.inline_script_blocked) << window << ": an inline script ran";
  }
}

TEST_F(WebkitShellSmoke, HiddenWindowsLoadTheirPagesToo) {
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s)) << "not every hidden page reported";
  for (std::string_view label : kWindowLabels) EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shell_->gtk_window(label))));
}

TEST_F(WebkitShellSmoke, APageNavigatedAwayFromTheProgramsOriginGetsNoAnswer) {
  ASSERT_TRUE(run_until([&] { return all_reported(); }, 150s));
  testing::ForeignSite site;
  testing::LogCapture log;
  webkit_web_view_load_uri(shell_->web_view("popup"), site.address().c_str());
  ASSERT_TRUE(run_until([&] { return site.asked_for("/posted"); }, 60s)) << "the foreign page did not load";
  // Whatever the program sends now must not reach the foreign page.
  ASSERT_TRUE(shell_->emit(EventTarget::all(), "page-test:event", ordered_json{{"window", "popup"}}));
  run_until([] { return false; }, 1500ms);
  EXPECT_FALSE(site.asked_for("/answered")) << "the foreign page got an answer or an event";
  EXPECT_EQ(commands_->pings().at("popup"), 1) << "the foreign page's command reached the program";
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "a page of another origin in the popup window called the program; it gets no answer"));
}

TEST_F(WebkitShellSmoke, WindowsAreMadeAsTheirDefinitionsSay) {
  struct Case {
    const char* label;
    int width, height;
    bool resizable, in_taskbar, takes_focus;
  };
  const Case cases[] = {
      {"popup", 400, 530, false, false, false},
      {"settings", 1240, 720, true, true, true},
      {"notice", 412, 140, false, false, false},
      {"queue", 360, 162, false, false, false},
  };
  for (const auto& c : cases) {
    GtkWindow* w = shell_->gtk_window(c.label);
    ASSERT_NE(w, nullptr) << c.label;
    int width = 0, height = 0;
    gtk_window_get_default_size(w, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(c.width, c.height)) << c.label;
    EXPECT_EQ(bool(gtk_window_get_resizable(w)), c.resizable) << c.label;
    EXPECT_EQ(!gtk_window_get_skip_taskbar_hint(w), c.in_taskbar) << c.label;
    EXPECT_EQ(bool(gtk_window_get_accept_focus(w)), c.takes_focus) << c.label;
    EXPECT_FALSE(gtk_window_get_decorated(w)) << c.label;
    EXPECT_NE(gtk_window_get_icon(w), nullptr) << c.label;
  }
}

}  // namespace
}  // namespace qm::app
