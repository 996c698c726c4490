#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/screen/screen_monitors.h"
#include "platform/screen_pick/screen_picker.h"
#include "runtime/runtime.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

os::MonitorLayout monitor(os::Rect bounds, bool primary, std::string device, std::string name = "",
                          std::string path = "", std::uint32_t technology = os::kOutputTechnologyHdmi) {
  os::MonitorLayout m;
  m.bounds = bounds;
  m.work = bounds;
  m.primary = primary;
  m.device_name = std::move(device);
  m.friendly_name = std::move(name);
  m.device_path = std::move(path);
  m.output_technology = technology;
  return m;
}

// The real dispatcher and command table, the monitors of a simulated desktop as the platform's
// screen service reads them.
class ScreenCommandsTest : public ::testing::Test {
 protected:
  ScreenCommandsTest() {
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->screen = std::make_shared<const platform::ScreenMonitors>(desktop_.monitors());
    state_->platform->screen_pick = std::make_shared<const platform::ScreenPicker>(
        desktop_.threads(),
        platform::ScreenPickSystem{desktop_.windows(), desktop_.monitors(), desktop_.input(), desktop_.gdi()});
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    shell_.state().manage(state_);
  }

  ordered_json value(const std::string& command) {
    auto call = shell_.invoke("settings", command, ordered_json::object());
    auto answer = call.wait();
    EXPECT_TRUE(answer && answer->ok) << command << ": " << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }

  void only(std::vector<os::MonitorLayout> layouts) {
    const os::Hmonitor first = desktop_.monitors().primary_monitor();
    for (auto& layout : layouts) desktop_.monitors().add_monitor(std::move(layout));
    desktop_.monitors().remove_monitor(first);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  runtime::Runtime runtime_{{.worker_threads = 2}};
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return runtime_; };
  HeadlessShell shell_;
};

TEST_F(ScreenCommandsTest, OneMonitorIsOnePrimaryEntryWithItsIdentity) {
  only({monitor({0, 0, 2560, 1440}, true, "\\\\.\\DISPLAY1", "DELL U2720Q", "\\\\?\\DISPLAY#DEL4321#1",
                os::kOutputTechnologyDisplayPortEmbedded)});
  EXPECT_EQ(value("monitor_list").dump(),
            R"([{"id":"\\\\?\\DISPLAY#DEL4321#1","name":"DELL U2720Q","internal":true,"primary":true,)"
            R"("bounds":{"x":0,"y":0,"width":2560,"height":1440}}])");
}

TEST_F(ScreenCommandsTest, MonitorsReadLeftToRightThenTopToBottom) {
  only({monitor({0, 0, 1920, 1080}, true, "\\\\.\\DISPLAY1"), monitor({-1280, 0, 0, 1024}, false, "\\\\.\\DISPLAY2"),
        monitor({1920, 0, 3840, 1080}, false, "\\\\.\\DISPLAY3"),
        monitor({1920, -1080, 3840, 0}, false, "\\\\.\\DISPLAY4")});
  const ordered_json list = value("monitor_list");
  std::vector<std::string> ids;
  for (const auto& entry : list) ids.push_back(entry["id"]);
  // No display configuration names them: the device name is the id, the name is empty.
  EXPECT_EQ(ids, (std::vector<std::string>{"\\\\.\\DISPLAY2", "\\\\.\\DISPLAY1", "\\\\.\\DISPLAY4", "\\\\.\\DISPLAY3"}));
  EXPECT_EQ(list[0]["bounds"]["x"], -1280);
  EXPECT_EQ(list[0]["name"], "");
  EXPECT_EQ(list[1]["primary"], true);
}

TEST_F(ScreenCommandsTest, FeedbackDetailsNameTheVersionAndTheWindowsOfTheBuild) {
  struct Row {
    std::uint32_t build;
    const char* os;
  } rows[] = {{22000, "Windows 11 (22000)"}, {21999, "Windows 10 (21999)"}, {19045, "Windows 10 (19045)"},
              {0, "Windows 10 (0)"}};
  for (const Row& r : rows) {
    state_->theme_readers.windows_build = [build = r.build] { return build; };
    EXPECT_EQ(value("feedback_details"), (ordered_json{{"version", "0.2.3"}, {"os", r.os}})) << r.build;
  }
  state_->theme_readers.windows_build = nullptr;  // the registry gives no build
  EXPECT_EQ(value("feedback_details")["os"], "Windows 10 (0)");
}

// The pick's window once it is up and waiting for the user.
bool pick_window_up(os::Desktop& desktop) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (desktop.windows().find_window_ex(0, 0, platform::kPickWindowClass, std::nullopt) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return desktop.windows().wait_until_idle();
}

TEST_F(ScreenCommandsTest, APickAnswersTheColourTextOrNullAndOnlyOneRunsAtATime) {
  desktop_.gdi().paint_screen({0, 0, 1920, 1080}, 0xFF0000);
  desktop_.windows().note_input_received(desktop_.processes().get_current_process_id());
  auto first = shell_.invoke("settings", "pick_screen_colour", ordered_json::object());
  ASSERT_TRUE(pick_window_up(desktop_));
  auto second = shell_.invoke("settings", "pick_screen_colour", ordered_json::object()).wait();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->text, "a pick is open already");
  desktop_.input().press(os::kVkReturn);
  auto picked = first.wait();
  ASSERT_TRUE(picked && picked->ok);
  EXPECT_EQ(ordered_json::parse(picked->text), "#FF0000");

  // Once it ended a new pick starts; Escape answers null.
  auto next = shell_.invoke("settings", "pick_screen_colour", ordered_json::object());
  ASSERT_TRUE(pick_window_up(desktop_));
  desktop_.input().press(os::kVkEscape);
  auto cancelled = next.wait();
  ASSERT_TRUE(cancelled && cancelled->ok);
  EXPECT_EQ(ordered_json::parse(cancelled->text), nullptr);
}

TEST_F(ScreenCommandsTest, APickThatCannotRunAnswersWhyAndTheNextOneRuns) {
  desktop_.threads().set_creation_failure("out of threads");
  auto no_thread = shell_.invoke("settings", "pick_screen_colour", ordered_json::object()).wait();
  ASSERT_TRUE(no_thread);
  EXPECT_EQ(no_thread->text, "pipette thread: out of threads");
  desktop_.threads().set_creation_failure(std::nullopt);
  desktop_.gdi().set_failure(os::SimulatedGdi::Call::kGetDc, 8u);
  auto no_screen = shell_.invoke("settings", "pick_screen_colour", ordered_json::object()).wait();
  ASSERT_TRUE(no_screen);
  EXPECT_FALSE(no_screen->ok);
  EXPECT_EQ(no_screen->text, "GetDC: Win32 error 0x80070008");
}

}  // namespace
}  // namespace qm::app
