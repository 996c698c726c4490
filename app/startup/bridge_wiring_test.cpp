#include "app/startup/bridge_wiring.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

#include "app/bridge/bridge_state.h"
#include "app/bridge/field_reports.h"
#include "app/bridge/note_browser.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "os/window_constants.h"
#include "platform/browser_window/render_widgets.h"
#include "platform/field_watch/field_watch.h"
#include "platform/foreground/foreground_apps.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using platform::FieldWatchEvent;

// A browser in front with its page's render widget, a field watch in the process-wide slot that
// watches it, and the bridge's event sink over the program's field-report ports.
class FieldReportWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(env_.data_dir());
    apps_ = std::make_shared<platform::ForegroundApps>(desktop_.processes(), desktop_.windows(),
                                                       [this] { return desktop_.clock().steady_now(); });
    watch_ = std::make_shared<platform::FieldWatch>(
        platform::FieldWatchSystem{{desktop_.automation(), desktop_.com(), desktop_.windows(), desktop_.processes(),
                                    desktop_.threads(), desktop_.clock()},
                                   desktop_.win_events(),
                                   nullptr},
        apps_);
    watch_->allowed = [] { return true; };
    watch_->accept_app = [](const std::string&, ControlKind) { return true; };
    watch_->accept_field = [](const FocusedField&) { return true; };
    watch_->deliver = [this](FieldWatchEvent event) {
      std::lock_guard lock(mutex_);
      delivered_.push_back(std::move(event));
    };
    watch_->watched_apps = {"chrome"};
    platform::set_field_watch_slot(watch_);

    os::ProgramStart chrome;
    chrome.image_path = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
    pid_ = desktop_.processes().start_program(chrome);
    browser_ = desktop_.windows().create_foreign_window(
        {.process_id = pid_, .class_name = "Chrome_WidgetWin_1", .title = "", .rect = {0, 0, 1000, 800}});
    desktop_.windows().create_foreign_window(
        {.process_id = pid_,
         .thread_id = desktop_.windows().get_window_thread_process_id(browser_).thread_id,
         .class_name = platform::kRenderWidgetClass,
         .title = "",
         .style = os::kWsChild | os::kWsVisible,
         .rect = {0, 100, 1000, 800},
         .parent = browser_});
    desktop_.windows().user_activates(browser_);

    state_.platform = std::make_shared<PlatformServices>();
    state_.platform->foreground_apps = apps_;
    store_ = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    NoteBrowserPorts ports;
    ports.settings = [this] { return store_; };
    ports.now_seconds = [] { return std::int64_t{1'700'000'000}; };
    ports.fields = field_report_ports(desktop_, state_);
    sink_ = note_browser(std::move(ports), bridge_);
  }
  void TearDown() override { platform::set_field_watch_slot(nullptr); }

  std::vector<FieldWatchEvent> delivered() {
    std::lock_guard lock(mutex_);
    return std::move(delivered_);
  }
  static browser_protocol::PageField email() {
    browser_protocol::PageField field;
    field.ref = 7;
    field.id = "mail";
    field.label = "Email";
    field.name_attribute = "email";
    field.autocomplete = "username";
    field.rect = {10, 20, 100, 30, 1.5};
    return field;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<platform::ForegroundApps> apps_;
  std::shared_ptr<platform::FieldWatch> watch_;
  std::uint32_t pid_ = 0;
  os::Hwnd browser_ = 0;
  AppState state_;
  std::shared_ptr<JsonSettingsStore> store_;
  BridgeState bridge_;
  BridgeState::Sink sink_;
  std::mutex mutex_;
  std::vector<FieldWatchEvent> delivered_;
};

TEST_F(FieldReportWiring, AFocusedPageFieldReachesTheWatchAsTheBrowserWindowsField) {
  sink_(bridge_event::FieldFocused{email(), "WWW.Example.com", pid_});
  auto events = delivered();
  ASSERT_EQ(events.size(), 1u);
  const auto* found = std::get_if<FieldWatchEvent::Found>(&events[0].what);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->window, browser_);
  ASSERT_TRUE(found->field);
  const FocusedField& field = *found->field;
  EXPECT_EQ(field.process_name, "chrome");
  EXPECT_EQ(field.window_class, "Chrome_WidgetWin_1");
  EXPECT_EQ(field.automation_id, "mail");
  EXPECT_EQ(field.name, "Email");
  EXPECT_EQ(field.framework, "Chrome");
  EXPECT_EQ(field.page_key, "example.com");
  EXPECT_EQ(field.page_facts, (PageFacts{"email", "username", "", std::nullopt}));
  EXPECT_TRUE(field.title_withheld);
  EXPECT_TRUE(field.label.empty());
  EXPECT_EQ(field.runtime_id, (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(),
                                                         static_cast<std::int32_t>(pid_), 7}));
  // Placed on the render widget, 100 pixels below the window's top, at the page's scale.
  EXPECT_EQ(field.visible_rect, (FieldRect{15, 130, 150, 45}));
  ASSERT_TRUE(field.centre);
  EXPECT_EQ(field.centre->x, 90);
  EXPECT_EQ(field.centre->y, 190);

  // Blurred: the watch forgets the field.
  sink_(bridge_event::FieldBlurred{pid_});
  events = delivered();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FieldWatchEvent::NoField>(events[0].what));
}

TEST_F(FieldReportWiring, MovesAndChangesOfTheWatchedPageFieldReachItsTargetOnly) {
  sink_(bridge_event::FieldMoved{{10, 20, 100, 30, 1}, pid_});
  EXPECT_TRUE(delivered().empty()) << "the watch follows nothing";

  platform::set_watch_target(*watch_, pid_, browser_, std::nullopt, 41, true);
  sink_(bridge_event::FieldMoved{{10, 20, 100, 30, 1}, pid_});
  sink_(bridge_event::FieldDirty{pid_});
  auto events = delivered();
  ASSERT_EQ(events.size(), 2u);
  const auto* moved = std::get_if<FieldWatchEvent::TargetMoved>(&events[0].what);
  const auto* changed = std::get_if<FieldWatchEvent::CaretMoved>(&events[1].what);
  ASSERT_TRUE(moved && changed);
  EXPECT_EQ(moved->token, 41u);
  EXPECT_EQ(changed->token, 41u);

  // A desktop field's target (its caret followed) is no page field's.
  platform::set_watch_target(*watch_, pid_, browser_, std::nullopt, 42, false);
  sink_(bridge_event::FieldMoved{{10, 20, 100, 30, 1}, pid_});
  // Another program in front: the browser's reports are about a window in the background.
  platform::set_watch_target(*watch_, pid_, browser_, std::nullopt, 43, true);
  os::ProgramStart editor;
  editor.image_path = "C:\\Windows\\notepad.exe";
  const os::Hwnd notepad = desktop_.windows().create_foreign_window(
      {.process_id = desktop_.processes().start_program(editor), .class_name = "Notepad", .title = ""});
  desktop_.windows().user_activates(notepad);
  sink_(bridge_event::FieldDirty{pid_});
  sink_(bridge_event::FieldFocused{email(), "example.com", pid_});
  EXPECT_TRUE(delivered().empty());
}

}  // namespace
}  // namespace qm::app
