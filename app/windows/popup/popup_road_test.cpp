// The popup's main road as the user walks it, over a real start on the simulated desktop: the
// hotkey opens the popup over the program in front, its keys reach the page while the program
// keeps the foreground, and the popup hides again handing the foreground back.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/headless_shell.h"
#include "app/startup/key_capture_events.h"
#include "app/startup/simulated_tray_port.h"
#include "app/tray/install_tray.h"
#include "app/state/app_state.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "core/keys/hotkey.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_tray.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;
using Delivered = HeadlessShell::Delivered;

constexpr std::uint32_t kVkV = 0x56;
constexpr os::Rect kCaretInText{40, 10, 42, 28};  // the editor's caret, in its text area

class PopupRoadTest : public StartedProgram {
 public:
  void SetUp() override {
    before_start();
    ASSERT_TRUE(std::get<0>(start()));
    editor_ = program_window("C:\\Program Files\\Editor\\editor.exe", {});
    desktop_.windows().user_activates(text_);
  }
  void TearDown() override {
    end_program();
    // The exit path ends every thread of the start: one left running (key capture's worker) may
    // hold the last handle of the popup's state and let it go after the desktop is gone.
    EXPECT_EQ(desktop_.threads().running_threads(), std::vector<std::string>{});
    StartedProgram::TearDown();
  }

  // What the desktop is like before the program starts.
  virtual void before_start() {}

  // The program starts; the settings bind the popup hotkey as the settings application will.
  std::tuple<bool> start() {
    start_program();
    if (HasFatalFailure()) return {false};
    popup_ = records_->find<PopupRecord>();
    EXPECT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.hotkey = "Ctrl+Alt+V"; }));
    EXPECT_EQ(state_->platform->hotkeys.popup->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+V")),
              platform::HotkeyOutcome::Registered);
    pass_chords({"Ctrl+Alt+V"});
    return {true};
  }

  // The bound chords reach their hotkeys while keys are captured, as the settings application
  // tells key capture.
  void pass_chords(std::vector<std::string> texts) {
    std::vector<Hotkey> chords;
    for (const auto& text : texts) chords.push_back(*parse_hotkey(text));
    popup_->key_capture->set_passing_chords(chords);
  }

  // Another program's main window, with a text area that shows the caret.
  os::Hwnd program_window(std::string image, os::ProgramStart start) {
    desktop_.processes().install_executable(image, os::VersionResource::described("Text Editor"));
    start.image_path = std::move(image);
    const std::uint32_t pid = desktop_.processes().start_program(start);
    const os::Hwnd main = desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Editor",
                                                                    .title = "notes.txt - Editor"});
    text_ = desktop_.windows().create_foreign_window({.process_id = pid,
                                                      .thread_id = thread_of(main),
                                                      .class_name = "Edit",
                                                      .title = "",
                                                      .style = os::kWsVisible | 0x40000000,
                                                      .ex_style = 0,
                                                      .rect = {110, 140, 890, 690},
                                                      .parent = main});
    desktop_.windows().set_caret(text_, kCaretInText);
    return main;
  }
  std::uint32_t thread_of(os::Hwnd window) { return desktop_.windows().get_window_thread_process_id(window).thread_id; }

  // The Win+V hook's worker is no message loop: wait (bounded) until what it posted has run.
  void settle_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (settle(); !done() && std::chrono::steady_clock::now() < deadline; settle())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void press_popup_hotkey() {
    desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, kVkV);
    settle();
  }
  os::Hwnd popup_window() { return *shell_.window_handle("popup"); }
  os::Hwnd foreground() { return desktop_.windows().get_foreground_window(); }
  bool popup_on_screen() { return desktop_.windows().is_window_visible(popup_window()); }

  std::vector<Delivered> events(std::string_view name, std::string_view window = "popup") {
    return StartedProgram::events(name, window);
  }
  // Key capture's worker hands the keys on by itself: wait (bounded) until `count` arrived.
  std::vector<Delivered> wait_for(std::string_view name, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events(name).size() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return events(name);
  }
  std::optional<Answer> invoke(std::string_view command, ordered_json args) {
    return shell_.invoke("popup", std::string(command), args).wait();
  }

  std::shared_ptr<PopupRecord> popup_;
  os::Hwnd editor_ = 0;
  os::Hwnd text_ = 0;
};

TEST_F(PopupRoadTest, TheHotkeyOpensThePopupBesideTheCaretAndTheEditorsKeysReachOnlyThePage) {
  desktop_.input().set_thread_layout(thread_of(editor_), os::kLayoutGerman);
  press_popup_hotkey();
  ASSERT_TRUE(popup_on_screen());
  EXPECT_EQ(foreground(), editor_) << "shown without taking the activation";
  EXPECT_EQ(popup_->paste_target.get(), editor_);
  // Below the caret, on its monitor.
  const os::Point caret = desktop_.windows().client_to_screen(text_, {kCaretInText.left, kCaretInText.top}).value();
  const os::Rect placed = desktop_.windows().get_window_rect(popup_window()).value();
  EXPECT_EQ(popup_->popup_keep_clear.get(), (core::ScreenRect{caret.x, caret.y, 2, 18}));
  EXPECT_EQ(placed.left, caret.x);
  EXPECT_EQ(placed.top, caret.y + 18 + 6) << "6 DIP below the caret";
  EXPECT_EQ(placed.width(), 400);
  ASSERT_EQ(events("popup:opened").size(), 1u);
  EXPECT_EQ(events("popup:opened")[0].payload, R"({"hotkey":"Ctrl+Alt+V"})");
  ASSERT_EQ(events("popup:capturing").size(), 1u);
  EXPECT_EQ(events("popup:capturing")[0].payload, "true");
  EXPECT_EQ(events("popup:keys").back().payload, "true");

  desktop_.input().press('A');
  desktop_.input().press(0xDD);  // the dead acute of the German layout
  desktop_.input().press('E');
  const auto keys = wait_for("popup:key", 3);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_FALSE(ordered_json::parse(keys[0].payload).contains("dead"));
  EXPECT_EQ(ordered_json::parse(keys[0].payload)["key"], "a");
  EXPECT_TRUE(ordered_json::parse(keys[1].payload).contains("dead"));
  EXPECT_FALSE(ordered_json::parse(keys[2].payload).contains("dead"));
  EXPECT_EQ(ordered_json::parse(keys[2].payload)["code"], "KeyE");
  EXPECT_EQ(desktop_.input().text_received(text_), "") << "the editor receives nothing";

  auto closed = invoke("popup_close", ordered_json{{"restoreFocus", true}});
  ASSERT_TRUE(closed && closed->ok) << (closed ? closed->text : "no answer");
  settle();
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(foreground(), editor_) << "the editor is back in front";
  EXPECT_EQ(events("popup:hidden").size(), 1u);
  EXPECT_EQ(events("popup:capturing").back().payload, "false");
  EXPECT_FALSE(popup_->key_capture->key_capture_active());
}


// Where the keys go when the popup opens: the target keeps the foreground while its keys are
// captured, unless capture cannot serve that target.
struct KeyChoiceRow {
  const char* what;
  std::function<void(PopupRoadTest&)> arrange;
  bool captured;
  bool hooks_refused = false;  // from before the start, whose typing watch would start key capture
};

class PopupKeyChoiceTest : public PopupRoadTest, public ::testing::WithParamInterface<KeyChoiceRow> {
 protected:
  void before_start() override {
    if (GetParam().hooks_refused) desktop_.input().set_hook_failure(1428u);
  }
};

TEST_P(PopupKeyChoiceTest, TheTargetKeepsTheForegroundOnlyWhereCaptureServes) {
  GetParam().arrange(*this);
  const os::Hwnd in_front = foreground();
  press_popup_hotkey();
  ASSERT_TRUE(popup_on_screen());
  if (GetParam().captured) {
    EXPECT_EQ(foreground(), in_front);
    EXPECT_TRUE(popup_->key_capture->key_capture_active());
    ASSERT_EQ(events("popup:capturing").size(), 1u);
  } else {
    EXPECT_EQ(foreground(), popup_window()) << "the popup takes the foreground";
    EXPECT_FALSE(popup_->key_capture->key_capture_active());
    EXPECT_TRUE(events("popup:capturing").empty());
  }
  EXPECT_EQ(events("popup:keys").back().payload, "true") << "either way the popup holds the keys";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PopupKeyChoiceTest,
    ::testing::Values(
        KeyChoiceRow{"another program's editor", [](PopupRoadTest&) {}, true},
        KeyChoiceRow{"a window of this program",
                     [](PopupRoadTest& t) {
                       const os::Hwnd main = *t.shell_.window_handle("settings");
                       (void)t.desktop_.windows().show_window(main, os::kSwShowNoActivate);
                       t.desktop_.windows().user_activates(main);
                     },
                     false},
        KeyChoiceRow{"a program above this one's integrity",
                     [](PopupRoadTest& t) {
                       os::ProgramStart elevated;
                       elevated.integrity = os::kIntegrityHigh;
                       t.program_window("C:\\Windows\\System32\\mmc.exe", elevated);
                       t.desktop_.windows().user_activates(t.text_);
                     },
                     false},
        KeyChoiceRow{"a Japanese layout",
                     [](PopupRoadTest& t) { t.desktop_.input().set_thread_layout(t.thread_of(t.editor_), 0x04110411); },
                     false},
        KeyChoiceRow{"a screen reader runs",
                     [](PopupRoadTest& t) { t.desktop_.windows().set_system_parameter(os::kSpiGetScreenReader, 1); },
                     false},
        KeyChoiceRow{"key capture refused", [](PopupRoadTest&) {}, false, true}),
    [](const ::testing::TestParamInfo<KeyChoiceRow>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      return name;
    });

// The system refuses every hook from the start on (the start's typing watch tried already).
class PopupRoadWithoutHooksTest : public PopupRoadTest {
 protected:
  void before_start() override { desktop_.input().set_hook_failure(1428u); }
};

TEST_F(PopupRoadWithoutHooksTest, CaptureThatCannotStartSaysSoAndThePopupTakesTheForeground) {
  press_popup_hotkey();
  EXPECT_EQ(foreground(), popup_window());
  EXPECT_TRUE(log_.has(spdlog::level::warn, "key capture unavailable, the popup takes the foreground"));
}

// Sizes and places as the settings and the openers ask, on the default 1920 x 1080 screen whose
// taskbar is below the work area (0, 0, 1920, 1040).
TEST_F(PopupRoadTest, TheOpenersPlaceThePopupWhereTheSettingsAndTheTraySay) {
  auto rect_after = [this](PopupRequest request) {
    show_popup(*popup_, std::nullopt, request);
    settle();
    const os::Rect r = desktop_.windows().get_window_rect(popup_window()).value();
    hide_popup(*popup_, false);
    settle();
    return core::ScreenRect{r.left, r.top, r.width(), r.height()};
  };
  // A tray click near the right end of the taskbar: the bottom-right corner, 8 pixels in.
  EXPECT_EQ(rect_after({PopupRequestKind::AtRect, 1800, 1045, 24, 24}), (core::ScreenRect{1512, 502, 400, 530}));
  // No caret in the target: the focus fallback (bottom right) places it.
  desktop_.windows().set_caret(text_, std::nullopt);
  EXPECT_EQ(rect_after({PopupRequestKind::BySettings}), (core::ScreenRect{1512, 502, 400, 530}));
  EXPECT_FALSE(popup_->popup_keep_clear.get());
  // The fallback is told once a run, not at every opening.
  EXPECT_EQ(rect_after({PopupRequestKind::BySettings}), (core::ScreenRect{1512, 502, 400, 530}));
  const std::string told = "the popup opens at its fallback place: the program in front shows no text cursor it can read";
  EXPECT_EQ(std::ranges::count_if(log_.lines(), [&](const testing::LogLine& line) { return line.message == told; }), 1);
  // A work area of 1280 x 600 DIP: 400 x 500.
  os::MonitorLayout small;
  small.bounds = {0, 0, 1280, 640};
  small.work = {0, 0, 1280, 600};
  small.primary = true;
  small.device_name = R"(\\.\DISPLAY1)";
  desktop_.monitors().update_monitor(desktop_.monitors().primary_monitor(), small);
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { 
    s.popup_own_position = Placement::Center;
    s.popup_placement = Placement::Center;
  }));
  EXPECT_EQ(rect_after({PopupRequestKind::BySettings}), (core::ScreenRect{440, 50, 400, 500}));

}

TEST_F(PopupRoadTest, AnEditorDrawingItsOwnCaretHasThePopupBesideTheCaretItTellsOf) {
  desktop_.windows().set_caret(text_, std::nullopt);
  desktop_.automation().set_accessible_caret(text_, os::AccessibleCaretObject{{400, 300, 2, 18}});
  press_popup_hotkey();
  ASSERT_TRUE(popup_on_screen());
  EXPECT_EQ(popup_->popup_keep_clear.get(), (core::ScreenRect{400, 300, 2, 18}));
  const os::Rect placed = desktop_.windows().get_window_rect(popup_window()).value();
  EXPECT_EQ(placed.left, 400);
  EXPECT_EQ(placed.top, 300 + 18 + 6) << "6 DIP below the caret";
  EXPECT_EQ(desktop_.automation().live_accessible_objects(), 0u);
}

TEST_F(PopupRoadTest, WithoutAPrimaryMonitorThePrimaryChoiceFollowsTheTargetsMonitorQuietly) {
  os::MonitorLayout right;
  right.bounds = {1920, 0, 3840, 1080};
  right.work = {1920, 0, 3840, 1040};
  right.device_name = R"(\\.\DISPLAY2)";
  desktop_.monitors().add_monitor(right);
  ASSERT_TRUE(desktop_.windows().set_window_pos(editor_, 0, 2000, 100, 800, 600, os::kSwpNoZOrder | os::kSwpNoActivate));
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.popup_own_position = Placement::Center;
    s.popup_placement = Placement::Center;
    s.popup_monitor = MonitorChoice::Primary;
  }));
  press_popup_hotkey();
  EXPECT_LT(desktop_.windows().get_window_rect(popup_window())->left, 1920) << "on the primary monitor";
  ASSERT_TRUE(invoke("popup_close", ordered_json{{"restoreFocus", true}}));
  settle();
  desktop_.monitors().report_no_primary(true);
  const std::size_t before = log_.lines().size();
  press_popup_hotkey();
  EXPECT_GE(desktop_.windows().get_window_rect(popup_window())->left, 1920) << "on the editor's monitor";
  const auto lines = log_.lines();
  for (std::size_t i = before; i < lines.size(); ++i) EXPECT_LT(lines[i].level, spdlog::level::warn) << lines[i].message;
}

TEST_F(PopupRoadTest, TheHotkeyHidesAVisiblePopupAndASticklyOneHandsItsKeysBackAndTakesThemAgain) {
  press_popup_hotkey();
  ASSERT_TRUE(popup_on_screen());
  press_popup_hotkey();
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(foreground(), editor_) << "the paste target keeps the foreground";

  press_popup_hotkey();
  ASSERT_TRUE(invoke("popup_set_sticky", ordered_json{{"sticky", true}}));
  EXPECT_EQ(events("popup:sticky").back().payload, "true");
  press_popup_hotkey();
  EXPECT_TRUE(popup_on_screen()) << "a sticky popup stays";
  EXPECT_FALSE(popup_->key_capture->key_capture_active());
  EXPECT_EQ(events("popup:capturing").back().payload, "false");
  EXPECT_EQ(events("popup:keys").back().payload, "false") << "the keys went back";
  press_popup_hotkey();
  EXPECT_TRUE(popup_->key_capture->key_capture_active()) << "taken back by capture";
  EXPECT_EQ(events("popup:keys").back().payload, "true");
  EXPECT_EQ(events("popup:opened").size(), 2u) << "no new opening for a sticky popup";
}

TEST_F(PopupRoadTest, AskedToCloseThePopupHidesAndGivesTheEditorBack) {
  press_popup_hotkey();
  ASSERT_TRUE(popup_on_screen());
  ASSERT_TRUE(desktop_.windows().post_message(popup_window(), os::kWmClose, 0, 0));
  settle_until([&] { return !popup_on_screen(); });
  EXPECT_FALSE(popup_on_screen());
  EXPECT_TRUE(desktop_.windows().is_window(popup_window())) << "closing is prevented";
  EXPECT_EQ(foreground(), editor_);
}

TEST_F(PopupRoadTest, TheFocusLossRules) {
  // The popup holds the foreground (the target's layout needs an input method).
  desktop_.input().set_thread_layout(thread_of(editor_), 0x04110411);
  press_popup_hotkey();
  ASSERT_EQ(foreground(), popup_window());
  // To the queue window: it stays.
  const os::Hwnd queue = *shell_.window_handle("queue");
  (void)desktop_.windows().show_window(queue, os::kSwShowNoActivate);
  desktop_.windows().user_activates(queue);
  settle();
  EXPECT_TRUE(popup_on_screen());
  EXPECT_TRUE(log_.has(spdlog::level::debug, "popup keeps the foreground, ignoring focus loss"));
  // While the program hands the foreground over, pastes or places: nothing.
  for (std::atomic<bool>* flag : {&popup_->handing_over_foreground, &popup_->pasting_into_target, &popup_->placing_active}) {
    desktop_.windows().user_activates(popup_window());
    settle();
    flag->store(true);
    desktop_.windows().user_activates(editor_);
    settle();
    EXPECT_TRUE(popup_on_screen());
    flag->store(false);
  }
  // A sticky popup that loses the focus to another program stays, no longer holding the keys.
  desktop_.windows().user_activates(popup_window());
  settle();
  popup_->popup_sticky.store(true);
  desktop_.windows().user_activates(editor_);
  settle();
  EXPECT_TRUE(popup_on_screen());
  EXPECT_TRUE(log_.has(spdlog::level::debug, "popup is sticky, ignoring hide"));
  EXPECT_EQ(events("popup:keys").back().payload, "false");
  // Not sticky: the focus loss hides it, and the foreground stays where the user put it.
  popup_->popup_sticky.store(false);
  desktop_.windows().user_activates(popup_window());
  settle();
  desktop_.windows().user_activates(editor_);
  settle();
  EXPECT_FALSE(popup_on_screen());
  EXPECT_EQ(foreground(), editor_);
}

TEST_F(PopupRoadTest, BothPopupChordsAndTheWinVHookOpenThePopupAlikeAndTheMainWindowsHotkeyHidesIt) {
  ASSERT_EQ(state_->platform->hotkeys.win_v->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+B")),
            platform::HotkeyOutcome::Registered);
  ASSERT_EQ(state_->platform->hotkeys.open_main->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+M")),
            platform::HotkeyOutcome::Registered);
  ASSERT_TRUE(state_->platform->win_v_hook->win_v_set_wanted(true));
  pass_chords({"Ctrl+Alt+V", "Ctrl+Alt+B", "Ctrl+Alt+M", "Win+V"});
  const std::vector<std::function<void()>> presses{
      [this] { desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, kVkV); },
      [this] { desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'B'); },
      [this] { desktop_.input().press_chord({os::kVkLWin}, kVkV); },
  };
  std::optional<os::Rect> first;
  for (std::size_t i = 0; i < presses.size(); ++i) {
    presses[i]();
    settle_until([this] { return popup_on_screen(); });
    ASSERT_TRUE(popup_on_screen()) << i;
    EXPECT_EQ(foreground(), editor_) << i;
    EXPECT_TRUE(popup_->key_capture->key_capture_active()) << i;
    const os::Rect r = desktop_.windows().get_window_rect(popup_window()).value();
    if (!first) first = r;
    EXPECT_EQ(r, *first) << i << ": placed alike";
    EXPECT_EQ(popup_->open_timing.get()->start.via_hook, i == 2) << i;
    desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'M');
    settle();
    EXPECT_FALSE(popup_on_screen()) << i << ": the main window's hotkey hides it";
    const os::Hwnd main = *shell_.window_handle("settings");
    EXPECT_TRUE(desktop_.windows().is_window_visible(main)) << i << ": and shows the main window";
    // The user goes back to the editor before the next press, as the main window took the front.
    desktop_.windows().user_activates(text_);
    settle();
  }
}

TEST_F(PopupRoadTest, KeyTextsOfAnyKindReachThePageAsValidJson) {
  const platform::KeyCaptureHandler handler = on_key_capture_event(shell_, {});
  const std::vector<std::pair<std::string, std::string>> texts{
      {"\x01", "\x01"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a surrogate pair in the system's text
      {"\"\\", "\"\\"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate: replaced
  };
  for (const auto& [text, seen] : texts) {
    (*handler)(platform::capture_event::Key{.key = text, .code = "KeyA", .dead = text});
    const auto payload = ordered_json::parse(events("popup:key").back().payload);
    EXPECT_EQ(payload["key"], seen);
    EXPECT_EQ(payload["dead"], seen);
  }
  (*handler)(platform::capture_event::Modifiers{});
  EXPECT_EQ(events("popup:modifiers").back().payload,
            R"({"ctrlKey":false,"altKey":false,"shiftKey":false,"metaKey":false})");
  for (const auto& d : shell_.delivered()) {
    if (d.event == "popup:key" || d.event == "popup:modifiers") {
      EXPECT_EQ(d.window, "popup") << "typed keys go to the popup only";
    }
  }
}

TEST_F(PopupRoadTest, AWindowThatDiedBetweenThePressAndTheShowIsNotAWindowNeverACrash) {
  // The popup's desktop window is gone by the time the show runs.
  const os::Hwnd gone = desktop_.windows().create_foreign_window({.process_id = 6600, .class_name = "Gone", .title = ""});
  desktop_.windows().destroy_foreign_window(gone);
  const os::Hwnd popup = popup_window();
  shell_.set_window_handle("popup", gone);
  press_popup_hotkey();
  EXPECT_TRUE(log_.has(spdlog::level::err, fmt::format("showing popup failed: {:#x} is not a window", gone)));
  EXPECT_TRUE(events("popup:opened").empty());
  // The target closes between the press and the show.
  shell_.set_window_handle("popup", popup);
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, kVkV);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  desktop_.windows().destroy_foreign_window(editor_);
  settle();
  EXPECT_TRUE(popup_on_screen());
}

TEST_F(PopupRoadTest, ASectionOrIntentOutsideItsListIsTheArgumentErrorAndChangesNothing) {
  press_popup_hotkey();
  const std::pair<const char*, ordered_json> calls[] = {
      {"section", {{"section", "nowhere"}}},
      {"intent", {{"section", "keys"}, {"intent", "showEverything"}}},
  };
  for (const auto& [key, args] : calls) {
    auto answer = invoke("open_settings", args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(answer->text.starts_with(std::string("invalid args `") + key + "` for command `open_settings`: unknown variant"))
        << answer->text;
    EXPECT_TRUE(popup_on_screen()) << key;
  }
  std::optional<MainWindowRequest> asked;
  popup_->seams.show_main_window = [&](const MainWindowRequest& r) { asked = r; };
  ASSERT_TRUE(invoke("open_settings", ordered_json{{"intent", "showRules"}})->ok);
  settle();
  EXPECT_FALSE(popup_on_screen());
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->area, MainWindowRequest::Area::Settings) << "an intent alone opens the settings without navigation";
  EXPECT_FALSE(asked->navigation);
  ASSERT_TRUE(invoke("open_settings", ordered_json{{"section", {{"privacy", nullptr}}}, {"intent", "showRules"}})->ok);
  settle();
  ASSERT_TRUE(asked->navigation);
  EXPECT_EQ(asked->navigation->section, SettingsSection::Privacy);
  EXPECT_EQ(asked->navigation->intent, SettingsIntent::ShowRules);
}

// The edit card that cannot take the keyboard resumes capture on the paste target, and only
// while the paste target is in front: the foreground may be another program by then, whose keys
// would otherwise vanish into the popup.
TEST_F(PopupRoadTest, ResumedCaptureAfterAFailedEditorTakeStaysOffAnotherProgram) {
  press_popup_hotkey();
  ASSERT_TRUE(popup_->key_capture->key_capture_active());
  // The popup cannot take the foreground.
  const auto style = desktop_.windows().get_window_long(popup_window(), os::kGwlStyle).value();
  ASSERT_TRUE(desktop_.windows().set_window_long(popup_window(), os::kGwlStyle, style | os::kWsDisabled));
  EXPECT_EQ(invoke("popup_edit_begin", ordered_json::object())->text, "false");
  EXPECT_TRUE(popup_->key_capture->key_capture_active()) << "resumed on the editor, which is in front";
  EXPECT_TRUE(log_.contains("the editor could not take the keyboard: "));

  // Another program came to the front while the capture was still armed for the editor.
  const os::Hwnd mail = desktop_.windows().create_foreign_window({.process_id = 6700, .class_name = "Mail", .title = ""});
  desktop_.windows().user_activates(mail);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  ASSERT_TRUE(popup_->key_capture->capture_keys_for_popup(editor_, popup_window()));
  EXPECT_EQ(invoke("popup_edit_begin", ordered_json::object())->text, "false");
  EXPECT_FALSE(popup_->key_capture->key_capture_active()) << "no capture of the mail program's keys";
  desktop_.input().press('X');
  EXPECT_EQ(desktop_.input().text_received(mail), "x");
}

// The popup's window is made to take no focus, which a window manager honours: the edit card has
// it accept the focus while it is open, and gives that back as it closes or the popup hides.
TEST_F(PopupRoadTest, TheEditCardHasThePopupsWindowAcceptTheFocusUntilItCloses) {
  using Takes = std::vector<std::pair<std::string, bool>>;
  press_popup_hotkey();
  ASSERT_TRUE(popup_->key_capture->key_capture_active());
  EXPECT_EQ(invoke("popup_edit_begin", ordered_json::object())->text, "true");
  settle();
  EXPECT_EQ(shell_.keyboard_takes(), (Takes{{"popup", true}}));
  ASSERT_TRUE(invoke("popup_edit_end", ordered_json::object())->ok);
  settle();
  EXPECT_EQ(shell_.keyboard_takes(), (Takes{{"popup", true}, {"popup", false}}));

  ASSERT_TRUE(invoke("popup_edit_begin", ordered_json::object())->ok);
  ASSERT_TRUE(invoke("popup_close", ordered_json{{"restoreFocus", false}})->ok);
  settle();
  EXPECT_EQ(shell_.keyboard_takes(), (Takes{{"popup", true}, {"popup", false}, {"popup", true}, {"popup", false}}))
      << "the card goes with the popup";
}

TEST_F(PopupRoadTest, TheQueueWindowComingToTheFrontKeepsTheCaptureAnotherProgramEndsItAndHidesThePopup) {
  press_popup_hotkey();
  ASSERT_TRUE(popup_->key_capture->key_capture_active());
  const os::Hwnd queue = *shell_.window_handle("queue");
  (void)desktop_.windows().show_window(queue, os::kSwShowNoActivate);
  desktop_.windows().user_activates(queue);
  settle();
  EXPECT_TRUE(popup_->key_capture->key_capture_active()) << "the queue window is the program's own";
  EXPECT_TRUE(popup_on_screen());
  const os::Hwnd mail = desktop_.windows().create_foreign_window({.process_id = 6800, .class_name = "Mail", .title = ""});
  desktop_.windows().user_activates(mail);
  settle_until([this] { return !popup_on_screen(); });
  EXPECT_FALSE(popup_on_screen()) << "the keys went to another program";
  EXPECT_EQ(events("popup:capturing").back().payload, "false");
  EXPECT_EQ(foreground(), mail);
}

// The tray's icon tells key capture where it is: a click on the taskbar beside the icon while the
// popup captures is another program taking the keys; a click on the icon keeps the capture
// through the taskbar coming to the front (the icon's own click then toggles the popup).
TEST_F(PopupRoadTest, AClickOnTheTrayIconKeepsThePopupsCaptureAndOneBesideItEndsIt) {
  const platform::MessageThread& thread = *state_->platform->message_thread;
  auto port = [&](const DrawTrayMark&) {
    return simulated_tray_port(desktop_, thread,
                               [this](std::function<void()> job) { return shell_.post(std::move(job)).has_value(); });
  };
  ASSERT_TRUE(install_tray(shell_, *state_, port, nullptr));
  settle();
  ASSERT_EQ(desktop_.tray().icon_count(), 1u);
  const os::Hwnd taskbar = desktop_.windows().create_foreign_window(
      {.process_id = 6400, .class_name = "Shell_TrayWnd", .title = "", .rect = {0, 1040, 1920, 1080}});

  press_popup_hotkey();
  ASSERT_TRUE(popup_->key_capture->key_capture_active());
  desktop_.input().click({300, 1050});
  desktop_.windows().user_activates(taskbar);
  settle_until([this] { return !popup_on_screen(); });
  EXPECT_FALSE(popup_->key_capture->key_capture_active()) << "the click was beside the icon";
  EXPECT_FALSE(popup_on_screen());

  desktop_.windows().user_activates(text_);
  press_popup_hotkey();
  ASSERT_TRUE(popup_->key_capture->key_capture_active());
  desktop_.input().click({1810, 1050});  // on the icon: 1800, 1045, 24 x 30
  desktop_.windows().user_activates(taskbar);
  settle();
  EXPECT_TRUE(popup_->key_capture->key_capture_active()) << "the click was on the icon";
  EXPECT_TRUE(popup_on_screen());
}

TEST_F(PopupRoadTest, TheFirstFrameLogsTheOpenTimingOnceAndAHideBeforeItDropsIt) {
  press_popup_hotkey();
  ASSERT_TRUE(invoke("popup_shown", ordered_json{{"frameAfterMs", 12.4}})->ok);
  ASSERT_TRUE(invoke("popup_shown", ordered_json{{"frameAfterMs", 12.4}})->ok);
  std::size_t logged = 0;
  for (const auto& line : log_.lines()) {
    if (!line.message.starts_with("popup visible ")) continue;
    ++logged;
    EXPECT_NE(line.message.find(" ms after the registered hotkey (window shown after "), std::string::npos) << line.message;
    EXPECT_NE(line.message.find("first frame 12 ms after the page got the event; foreground kept)"), std::string::npos)
        << line.message;
  }
  EXPECT_EQ(logged, 1u) << "twice for one opening logs once";
  press_popup_hotkey();  // hides
  press_popup_hotkey();
  ASSERT_TRUE(invoke("popup_close", ordered_json{{"restoreFocus", false}})->ok);
  EXPECT_TRUE(log_.has(spdlog::level::debug, "popup open timing dropped: hidden before the first frame"));
  EXPECT_FALSE(popup_->open_timing.get());
}

TEST_F(PopupRoadTest, UnmaskingAsksWithThePopupAsOwnerAndToastsEachOutcome) {
  press_popup_hotkey();
  const Id clip = Id::random_v4();
  struct Row {
    std::expected<UnmaskStatus, std::string> outcome;
    std::string answer;
    std::optional<std::string> toast;
    bool clips_changed;
  };
  const Row rows[] = {
      {UnmaskStatus::Unmasked, "\"unmasked\"", "library.toast.unmasked", true},
      {UnmaskStatus::NotMasked, "\"notMasked\"", "library.toast.unmasked", true},
      {UnmaskStatus::Unavailable, "\"unavailable\"", "library.toast.unmaskUnavailable", false},
      {UnmaskStatus::Declined, "\"declined\"", std::nullopt, false},
      {std::unexpected("clip not found"), "clip not found", "library.toast.actionFailed", false},
  };
  for (const Row& row : rows) {
    std::optional<std::uint64_t> owner;
    bool handing_over = false;
    popup_->seams.unmask_consent_text = [&](const Id& id, std::optional<std::uint64_t> window) {
      EXPECT_EQ(id, clip);
      owner = window;
      handing_over = popup_->handing_over_foreground.load();
      return row.outcome;
    };
    std::optional<std::string> toast;
    popup_->seams.show_toast = [&](std::string_view key) { toast = std::string(key); };
    const std::size_t changed_before = events("clips:changed").size();
    auto answer = invoke("popup_clip_unmask", ordered_json{{"id", id_text(clip)}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, row.outcome.has_value()) << row.answer;
    EXPECT_EQ(answer->text, row.answer);
    EXPECT_EQ(owner, popup_window()) << row.answer;
    EXPECT_TRUE(handing_over) << "the prompt's focus is the program's own doing";
    EXPECT_FALSE(popup_->handing_over_foreground.load());
    EXPECT_EQ(toast, row.toast) << row.answer;
    EXPECT_EQ(events("clips:changed").size() > changed_before, row.clips_changed) << row.answer;
  }
  auto bad = invoke("popup_clip_unmask", ordered_json{{"id", "not-a-clip"}});
  EXPECT_EQ(bad->text, "invalid clip id not-a-clip");
}

}  // namespace
}  // namespace qm::app
