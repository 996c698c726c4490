// Settings taking effect over a real start on the simulated desktop: the hotkeys and the Win+V
// takeover beside the simulated Explorer, the popup's size, the field keys, the folder-window
// watch, autostart, and the saves of the settings page.
#include "app/commands/settings/apply_settings.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/settings/hotkey_apply.h"
#include "app/field_assist/field_assist_record.h"
#include "app/key_capture/key_capture_record.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/popup_record.h"
#include "core/keys/hotkey.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/save_new_clip.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "platform/policy/registry_policy_reader.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"
#include "platform/window/explorer_watch.h"
#include "platform/window/window_style.h"
#include "runtime/runtime.h"
#include "tests/support/started_program.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kExe = "C:\\Program Files\\Quillmere\\Quillmere.exe";

class SettingsApplyTest : public StartedProgram {
 protected:
  void SetUp() override { desktop_.processes().set_own_image_path(std::string(kExe)); }

  // The program starts over the desktop as set up so far.
  void start() {
    start_program();
    if (HasFatalFailure()) return;
    apply_ = shell_.state().find<SettingsApplyRecord>();
    ASSERT_TRUE(apply_);
    shell_.run_posted();
  }

  std::optional<Answer> invoke(std::string_view command, const ordered_json& args = ordered_json::object()) {
    return shell_.invoke("settings", std::string(command), args).wait();
  }
  ordered_json ok(std::string_view command, const ordered_json& args = ordered_json::object()) {
    auto answer = invoke(command, args);
    EXPECT_TRUE(answer && answer->ok) << command << ": " << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }
  ordered_json view() { return ok("get_settings"); }
  // The page saves its view of the settings with `change` made.
  std::optional<Answer> save(const std::function<void(ordered_json&)>& change,
                             std::optional<std::vector<std::string>> changed = std::nullopt) {
    ordered_json settings = view()["settings"];
    change(settings);
    ordered_json args{{"settings", settings}};
    if (changed) args["changed"] = *changed;
    auto answer = invoke("save_settings", args);
    shell_.run_posted();
    return answer;
  }
  ordered_json saved(const std::function<void(ordered_json&)>& change) {
    auto answer = save(change);
    EXPECT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
    return answer && answer->ok ? ordered_json::parse(answer->text) : ordered_json();
  }

  std::string win_v() {
    const ordered_json w = view()["winV"];
    return std::string(w["route"]) + (w["explorerRestartPending"].get<bool>() ? ", restart pending" : "");
  }
  bool explorer_leaves_win_v() {
    auto value = desktop_.registry().value(os::kHkeyCurrentUser, platform::kExplorerKey, "DisabledHotkeys");
    if (!value) return false;
    return std::string(value->data.begin(), value->data.end()).find('V') != std::string::npos;
  }
  // What the settings window received.
  std::vector<HeadlessShell::Delivered> events(std::string_view name) { return StartedProgram::events(name, "settings"); }
  std::size_t registrations() {
    std::size_t n = 0;
    for (const auto& line : log_.lines())
      if (line.message.starts_with("hotkey ") && line.message.ends_with(" registered")) ++n;
    return n;
  }
  platform::KeyCapture& key_capture() { return *records_->find<KeyCaptureRecord>()->key_capture; }
  std::shared_ptr<platform::ExplorerWatch> explorer_watch() {
    std::lock_guard lock(apply_->explorer_watch_mutex);
    return apply_->explorer_watch;
  }
  os::Hwnd foreign_window(std::string_view class_name) {
    os::ProgramStart program;
    program.image_path = "C:\\Program Files\\Other\\other.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    return desktop_.windows().create_foreign_window({pid, 0, std::string(class_name), "window"});
  }

  std::shared_ptr<SettingsApplyRecord> apply_;
};

// ---- Win+V and the popup hotkey ----

TEST_F(SettingsApplyTest, WinVWithoutExplorerHoldingItIsRegisteredAndOpensThePopup) {
  start();
  EXPECT_EQ(win_v(), "hotkey");
  EXPECT_TRUE(explorer_leaves_win_v());
  EXPECT_TRUE(view()["applied"].get<bool>());
  EXPECT_FALSE(state_->platform->hotkeys.popup->hotkey_binding());
  EXPECT_EQ(state_->platform->hotkeys.win_v->hotkey_binding(), parse_hotkey("Win+V"));
  const os::Hwnd editor = foreign_window("Editor");
  desktop_.windows().user_activates(editor);
  desktop_.input().press_chord({os::kVkLWin}, 'V');
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  shell_.run_posted();
  EXPECT_TRUE(desktop_.windows().is_window_visible(*shell_.window_handle("popup")));
}

TEST_F(SettingsApplyTest, WinVHeldByExplorerIsHookedUntilExplorerRestarts) {
  desktop_.explorer().start();
  ASSERT_TRUE(desktop_.explorer().holds_win_v());
  start();
  EXPECT_EQ(win_v(), "hook, restart pending");
  EXPECT_TRUE(explorer_leaves_win_v());
  EXPECT_FALSE(state_->platform->hotkeys.win_v->hotkey_binding());

  const ordered_json answer = ok("win_v_restart_explorer");
  EXPECT_EQ(answer["winV"], (ordered_json{{"route", "hotkey"}, {"explorerRestartPending", false}}));
  EXPECT_FALSE(desktop_.explorer().holds_win_v());
  EXPECT_EQ(state_->platform->hotkeys.win_v->hotkey_binding(), parse_hotkey("Win+V"));
}

TEST_F(SettingsApplyTest, AnotherChordAfterATakeoverExplorerNeverSawNeedsNoRestart) {
  desktop_.explorer().start();
  start();
  EXPECT_EQ(saved([](ordered_json& s) { s["hotkey"] = "Ctrl+Alt+K"; })["winV"],
            (ordered_json{{"route", "off"}, {"explorerRestartPending", false}}));
  EXPECT_FALSE(explorer_leaves_win_v());
  EXPECT_EQ(state_->platform->hotkeys.popup->hotkey_binding(), parse_hotkey("Ctrl+Alt+K"));
}

TEST_F(SettingsApplyTest, AnotherChordAfterATakeoverExplorerSawWaitsForARestart) {
  desktop_.explorer().start();
  start();
  ok("win_v_restart_explorer");
  EXPECT_EQ(saved([](ordered_json& s) { s["hotkey"] = "Ctrl+Alt+K"; })["winV"],
            (ordered_json{{"route", "off"}, {"explorerRestartPending", true}}));
  EXPECT_EQ(ok("win_v_restart_explorer")["winV"], (ordered_json{{"route", "off"}, {"explorerRestartPending", false}}));
  EXPECT_TRUE(desktop_.explorer().holds_win_v()) << "Explorer has Win+V back";
}

TEST_F(SettingsApplyTest, AChordAnotherProgramHoldsIsToastedAndWinVTakesOver) {
  const os::Hwnd other = foreign_window("Other");
  ASSERT_TRUE(desktop_.input().register_system_hot_key(other, 1, kModCtrl | kModAlt, 'K', [] {}));
  ASSERT_TRUE(desktop_.input().register_system_hot_key(other, 2, kModCtrl | kModAlt, 'P', [] {}));
  start();
  const ordered_json answer = saved([](ordered_json& s) {
    s["hotkey"] = "Ctrl+Alt+K";
    s["pasteNextHotkey"] = "Ctrl+Alt+P";
  });
  EXPECT_EQ(answer["settings"]["hotkey"], "Ctrl+Alt+K") << "the setting stays as chosen";
  EXPECT_EQ(answer["winV"]["route"], "hotkey");
  EXPECT_EQ(answer["hotkeyConflicts"], ordered_json::array({"pasteNext"}));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "registering popup hotkey Ctrl+Alt+K failed, falling back to Win+V"));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "registering the PasteNext hotkey Ctrl+Alt+P failed: Conflict"));
  const auto notice = records_->find<NoticeRecord>();
  std::lock_guard lock(notice->page_lock);
  ASSERT_TRUE(notice->pending_toast);
  EXPECT_EQ(serialize_toast(notice->pending_toast->first).dump(),
            R"({"key":"toast.hotkeyConflict","args":{"hotkey":"Ctrl+Alt+K"}})");
}

TEST_F(SettingsApplyTest, TheSameRecordTwiceRegistersNothingTheSecondTime) {
  start();
  const std::size_t first = registrations();
  EXPECT_GE(first, 4u) << "Win+V and the three queue hotkeys at least";
  const std::string route = win_v();
  apply_settings(shell_, state_->settings->current_settings(), true);
  EXPECT_EQ(registrations(), first);
  EXPECT_EQ(win_v(), route);
}

TEST_F(SettingsApplyTest, InvalidTextsAreLoggedAndLeaveTheirSlotsEmpty) {
  start();
  AppSettings record = state_->settings->current_settings();
  record.hotkey = "Q";
  record.paste_next_hotkey = "Q";
  record.copy_to_queue_hotkey = "";
  record.field_search_mode = FieldSearchMode::Trigger;
  record.field_search_hotkey = "Ctrl+Alt+F";
  apply_settings(shell_, record, true);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "stored popup hotkey 'Q' is invalid, using Win+V"));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "PasteNext hotkey 'Q' is invalid, leaving it unregistered"));
  EXPECT_FALSE(log_.contains("CopyToQueue hotkey ''"));
  const HotkeySlots& slots = state_->platform->hotkeys;
  EXPECT_FALSE(slots.paste_next->hotkey_binding());
  EXPECT_FALSE(slots.copy_to_queue->hotkey_binding());
  EXPECT_FALSE(slots.field_search->hotkey_binding()) << "the trigger mode binds no search hotkey";
  EXPECT_EQ(slots.win_v->hotkey_binding(), parse_hotkey("Win+V"));
}

TEST_F(SettingsApplyTest, DuringARecordingNoSlotAndNotTheRouteIsTouched) {
  start();
  apply_->set_hotkey_recording(true);
  AppSettings record = state_->settings->current_settings();
  record.hotkey = "Ctrl+Alt+K";
  record.paste_next_hotkey = "Ctrl+Alt+N";
  apply_settings(shell_, record, true);
  EXPECT_EQ(win_v(), "hotkey");
  EXPECT_FALSE(state_->platform->hotkeys.popup->hotkey_binding());
  EXPECT_EQ(state_->platform->hotkeys.paste_next->hotkey_binding(), parse_hotkey("Ctrl+Shift+V"));
  apply_->set_hotkey_recording(false);
}

// ---- the popup's size, the field keys, the folder-window watch ----

TEST_F(SettingsApplyTest, ANewHeightResizesTheOpenPopupAndAHiddenOneIsLeftAlone) {
  start();
  const auto popup = records_->find<PopupRecord>();
  const os::Hwnd window = *shell_.window_handle("popup");
  ASSERT_TRUE(popup->styles->move_window_dpi(window, 300, 200, 420, 480));
  ASSERT_TRUE(popup->styles->show_window_no_activate(window));
  saved([](ordered_json& s) { s["popupHeight"] = 500; });
  EXPECT_EQ(desktop_.windows().get_window_rect(window).value(), (os::Rect{300, 200, 720, 700}));

  ASSERT_TRUE(popup->styles->hide_window(window));
  saved([](ordered_json& s) { s["popupHeight"] = 600; });
  EXPECT_TRUE(log_.has(spdlog::level::debug, "popup size (420, 600) not applied now: popup is not on screen"));
  EXPECT_EQ(desktop_.windows().get_window_rect(window).value(), (os::Rect{300, 200, 720, 700}));
  EXPECT_EQ(view()["settings"]["popupHeight"], 600) << "the setting is kept either way";
}

TEST_F(SettingsApplyTest, EmptyFieldKeysHandTabAndCtrlSpaceToKeyCapture) {
  start();
  AppSettings record = state_->settings->current_settings();
  record.field_accept_key = "Ctrl+Enter";
  record.field_toggle_key = "Alt+Space";
  apply_settings(shell_, record, false);
  EXPECT_EQ(key_capture().field_keys().first, (platform::FieldChord{.vk = 0x0D, .ctrl = 1}));
  EXPECT_EQ(key_capture().field_keys().second, (platform::FieldChord{.vk = 0x20, .alt = 1}));
  record.field_accept_key = "";
  record.field_toggle_key = "";
  apply_settings(shell_, record, false);
  EXPECT_EQ(key_capture().field_keys().first, (platform::FieldChord{.vk = 0x09}));
  EXPECT_EQ(key_capture().field_keys().second, (platform::FieldChord{.vk = 0x20, .ctrl = 1}));
}

TEST_F(SettingsApplyTest, TheFolderWindowWatchFollowsTheSettingAndThePolicy) {
  const os::Hwnd folder = foreign_window("CabinetWClass");
  start();
  ASSERT_TRUE(explorer_watch()) << "on by default";
  desktop_.windows().user_activates(folder);
  ASSERT_TRUE(desktop_.windows().wait_until_idle());
  EXPECT_EQ(key_capture().picture_window(), folder);

  saved([](ordered_json& s) { s["pastePicturesAsFiles"] = false; });
  EXPECT_FALSE(explorer_watch());
  EXPECT_FALSE(key_capture().picture_window());

  // Switched on with the folder window in front: that window counts at once.
  saved([](ordered_json& s) { s["pastePicturesAsFiles"] = true; });
  EXPECT_TRUE(explorer_watch());
  EXPECT_EQ(key_capture().picture_window(), folder);

  desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableExplorerPaste", 1);
  saved([](ordered_json& s) { s["theme"] = "dark"; });
  EXPECT_FALSE(explorer_watch()) << "the policy forbids it whatever the setting says";
}

TEST_F(SettingsApplyTest, TheExitEndsTheWatchAndNoLaterApplyStartsItAgain) {
  start();
  ASSERT_TRUE(explorer_watch());
  exit_cleanup(*state_);
  EXPECT_FALSE(explorer_watch());
  apply_settings(shell_, state_->settings->current_settings(), false);
  EXPECT_FALSE(explorer_watch());
}

// ---- autostart ----

TEST_F(SettingsApplyTest, AtTheStartTheTaskManagersSwitchOffWinsAndASaveLiftsIt) {
  desktop_.registry().set_string(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName,
                                 "\"" + std::string(kExe) + "\" --minimized");
  desktop_.registry().set_value(os::kHkeyCurrentUser, platform::kStartupApprovedKey, platform::kAutostartValueName,
                                os::kRegBinary, Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  start();
  const platform::AutostartEntry& entry = *state_->platform->autostart;
  EXPECT_FALSE(state_->settings->current_settings().autostart);
  EXPECT_TRUE(entry.autostart_blocked_by_user()) << "the entry is left alone";
  EXPECT_FALSE(view()["settings"]["autostart"].get<bool>());

  const ordered_json answer = saved([](ordered_json& s) { s["autostart"] = true; });
  EXPECT_TRUE(answer["settings"]["autostart"].get<bool>());
  EXPECT_FALSE(entry.autostart_blocked_by_user());
  EXPECT_EQ(entry.autostart_state(), true);
}

// ---- saving ----

TEST_F(SettingsApplyTest, ASaveClampsIgnoresForeignFieldsAndEndsWithSettingsChanged) {
  start();
  const std::size_t before = events("settings:changed").size();
  ordered_json answer = saved([](ordered_json& s) {
    s["maxClips"] = 5;
    s["welcomeCompleted"] = true;
    s["syncPaused"] = true;
  });
  EXPECT_EQ(answer["settings"]["maxClips"], 100);
  EXPECT_FALSE(answer["settings"]["welcomeCompleted"].get<bool>());
  EXPECT_FALSE(answer["settings"]["syncPaused"].get<bool>());
  EXPECT_EQ(saved([](ordered_json& s) { s["maxClips"] = 500000; })["settings"]["maxClips"], 100000);
  saved([](ordered_json&) {});  // unchanged, still applied
  EXPECT_EQ(events("settings:changed").size(), before + 3);
  EXPECT_EQ(shell_.delivered().back().event, "settings:changed");
  EXPECT_EQ(state_->settings->current_settings().max_clips, 100000u);
}

TEST_F(SettingsApplyTest, ASaveOfTheChangedKeysKeepsWhatAnotherCommandStoredMeanwhile) {
  start();
  ordered_json page = view()["settings"];  // the page's view, before the command
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.quick_transforms.text = TransformId::Base64Encode; }));
  page["theme"] = "dark";
  auto answer = invoke("save_settings", {{"settings", page}, {"changed", {"theme"}}});
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "");
  const AppSettings stored = state_->settings->current_settings();
  EXPECT_EQ(stored.theme, ThemeChoice::Dark);
  EXPECT_EQ(stored.quick_transforms.text, TransformId::Base64Encode);

  // Without the list the whole record is the page's.
  answer = invoke("save_settings", {{"settings", page}});
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(state_->settings->current_settings().quick_transforms.text, TransformId::PlainText);
}

TEST_F(SettingsApplyTest, BadSavesAnswerTheirErrorAndChangeNothing) {
  start();
  const AppSettings before = state_->settings->current_settings();
  const std::size_t changed_events = events("settings:changed").size();
  ordered_json page = view()["settings"];
  page["hotkey"] = "Ctrl+Alt+K";
  struct Case {
    const char* what;
    ordered_json args;
    std::string error_start;
  };
  ordered_json newer = page;
  newer["schemaVersion"] = 9;
  ordered_json wrong = page;
  wrong["maxClips"] = "many";
  const Case cases[] = {
      {"an unknown changed key", {{"settings", page}, {"changed", {"theme", "x"}}},
       "invalid args `changed` for command `save_settings`: unknown settings key `x`"},
      {"changed of the wrong type", {{"settings", page}, {"changed", "theme"}},
       "invalid args `changed` for command `save_settings`: "},
      {"no settings", ordered_json::object(), "invalid args `settings` for command `save_settings`: "},
      {"a wrong type", {{"settings", wrong}}, "invalid args `settings` for command `save_settings`: "},
      {"a newer schema", {{"settings", newer}}, "settings schema 9 belongs to a newer version of Quillmere"},
  };
  for (const Case& c : cases) {
    auto answer = invoke("save_settings", c.args);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_FALSE(answer->ok) << c.what;
    EXPECT_TRUE(answer->text.find(c.error_start) != std::string::npos) << c.what << ": " << answer->text;
  }
  EXPECT_EQ(state_->settings->current_settings(), before);
  EXPECT_FALSE(state_->platform->hotkeys.popup->hotkey_binding());
  EXPECT_EQ(events("settings:changed").size(), changed_events);
}

TEST_F(SettingsApplyTest, OutlandishValuesAreSavedInRangeOrKeepWhatIsInForce) {
  start();
  struct Case {
    const char* what;
    std::function<void(ordered_json&)> change;
    std::function<void(const AppSettings&)> check;
  };
  std::vector<std::string> sites;
  for (int i = 0; i < 100'000; ++i) sites.push_back("site" + std::to_string(i) + ".example");
  const Case cases[] = {
      {"100,000 excluded sites", [&](ordered_json& s) { s["excludedSites"] = sites; },
       [](const AppSettings& s) {
         ASSERT_EQ(s.excluded_sites.size(), 500u);
         EXPECT_EQ(s.excluded_sites.back(), "site499.example");
       }},
      {"a popup chord of another script", [](ordered_json& s) { s["hotkey"] = "Strg+Alt+\u0416"; },
       [](const AppSettings& s) { EXPECT_EQ(s.hotkey, "Win+V"); }},
      {"a popup text of no chord", [](ordered_json& s) { s["hotkey"] = "\u4e2d+\u6587"; },
       [](const AppSettings& s) { EXPECT_EQ(s.hotkey, "Win+V"); }},
      {"a popup chord with a NUL", [](ordered_json& s) { s["hotkey"] = std::string("Ctrl+\0V", 7); },
       [](const AppSettings& s) { EXPECT_EQ(s.hotkey, "Win+V"); }},
      {"a queue chord of another script", [](ordered_json& s) { s["pasteNextHotkey"] = "Ctrl+\u0416"; },
       [](const AppSettings& s) { EXPECT_EQ(s.paste_next_hotkey, "Ctrl+\u0416"); }},
      {"a megabyte of chord", [](ordered_json& s) { s["copyToQueueHotkey"] = "Ctrl+" + std::string(1 << 20, 'K'); },
       [](const AppSettings& s) { EXPECT_EQ(s.copy_to_queue_hotkey.size(), 5u + (1u << 20)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = save(c.change);
    ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text.substr(0, 200) : "no answer");
    c.check(state_->settings->current_settings());
  }
  // A popup text that reads as no chord keeps the one in force; the others stay unregistered.
  EXPECT_EQ(win_v(), "hotkey");
  EXPECT_FALSE(state_->platform->hotkeys.paste_next->hotkey_binding());
  EXPECT_FALSE(state_->platform->hotkeys.copy_to_queue->hotkey_binding());
}

TEST_F(SettingsApplyTest, EveryApplyReadsTheClipTriggersAgain) {
  start();
  ASSERT_TRUE(state_->refresh_clip_triggers) << "the start wires the triggers' refresh";
  int refreshed = 0;
  state_->refresh_clip_triggers = [&refreshed, real = state_->refresh_clip_triggers] {
    ++refreshed;
    real();
  };
  saved([](ordered_json& s) { s["fieldSearchTrigger"] = "zq"; });
  EXPECT_EQ(refreshed, 1) << "the watch takes the new search trigger";
  apply_settings(shell_, state_->settings->current_settings(), false);
  EXPECT_EQ(refreshed, 2);
}

TEST_F(SettingsApplyTest, EverySaveReadsTheFieldAssignmentsAgainUnderItsExclusions) {
  start();
  auto clip = save_new_clip(*state_->store, "me@example.org", std::nullopt, {}, false, std::nullopt, false);
  ASSERT_TRUE(clip && *clip);
  AssignmentTarget::Field field;
  field.app = "mailer";
  field.process = "mailer";
  StoredAssignment assignment;
  assignment.id = Id::random_v4();
  assignment.target.value = field;
  const StoredAssignment entries[] = {assignment};
  ASSERT_TRUE(set_clip_assignments(*state_->store, (*clip)->id, entries, std::chrono::year_month_day{}, 0));
  const auto assist = records_->find<FieldAssistRecord>();
  ASSERT_TRUE(assist);
  saved([](ordered_json& s) { s["excludedApps"] = ordered_json::array({"other"}); });
  EXPECT_EQ(watched_fields(*assist)->size(), 1u) << "the save read the new assignment without the change's wait";
  saved([](ordered_json& s) { s["excludedApps"] = ordered_json::array({"mailer"}); });
  EXPECT_TRUE(watched_fields(*assist)->empty()) << "a program excluded now is watched no longer";
}

TEST_F(SettingsApplyTest, AFileThatCannotBeWrittenAppliesNothing) {
  start();
  const std::size_t changed_events = events("settings:changed").size();
  std::filesystem::create_directories(env_.data_dir() / "settings.json.tmp" / "blocked");
  auto answer = save([](ordered_json& s) { s["hotkey"] = "Ctrl+Alt+K"; });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->text.find("io: ") != std::string::npos) << answer->text;
  EXPECT_EQ(state_->settings->current_settings().hotkey, "Win+V");
  EXPECT_FALSE(state_->platform->hotkeys.popup->hotkey_binding());
  EXPECT_EQ(events("settings:changed").size(), changed_events);
}

TEST_F(SettingsApplyTest, SavesRunOneAtATimeSoTheHotkeysFollowTheRecordStoredLast) {
  start();
  // Save A, once stored, waits for save B to store before it applies: saves that overlapped
  // would apply A's older record over B's. One at a time, B cannot store before A has applied,
  // and A's wait runs out.
  struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool a_stored = false, b_stored = false;
  };
  auto latch = std::make_shared<Latch>();
  state_->settings->subscribe_settings([latch](const AppSettings& s) {
    std::unique_lock lock(latch->mutex);
    if (s.hotkey == "Ctrl+Alt+B") latch->b_stored = true;
    if (s.hotkey == "Ctrl+Alt+A") {
      latch->a_stored = true;
      latch->changed.notify_all();
      latch->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return latch->b_stored; });
    }
    latch->changed.notify_all();
  });
  ordered_json a = view()["settings"];
  a["hotkey"] = "Ctrl+Alt+A";
  ordered_json b = a;
  b["hotkey"] = "Ctrl+Alt+B";
  const PendingCall first = shell_.invoke("settings", "save_settings", ordered_json{{"settings", a}});
  {
    std::unique_lock lock(latch->mutex);
    ASSERT_TRUE(latch->changed.wait_for(lock, std::chrono::seconds(30), [&] { return latch->a_stored; }));
  }
  const PendingCall second = shell_.invoke("settings", "save_settings", ordered_json{{"settings", b}});
  ASSERT_TRUE(first.wait() && second.wait());
  EXPECT_EQ(state_->settings->current_settings().hotkey, "Ctrl+Alt+B");
  EXPECT_EQ(state_->platform->hotkeys.popup->hotkey_binding(), parse_hotkey("Ctrl+Alt+B"));
}

// ---- the recovered history, the system's clipboard history ----

TEST_F(SettingsApplyTest, OpenRecoveredHistoryWithoutARecoveryAnswersItsError) {
  start();
  auto answer = invoke("open_recovered_history");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->text.find("no history was set aside in this session"), std::string::npos);
}

TEST_F(SettingsApplyTest, TheTakeoverSwitchesTheSystemsHistoryOffRememberingItAndTheUsersChoiceForgetsThat) {
  using platform::ClipboardHistorySwitch;
  os::SimulatedRegistry& registry = desktop_.registry();
  auto mark = [&] { return registry.value(os::kHkeyCurrentUser, ClipboardHistorySwitch::kOwnKey, "SwitchedOffClipboardHistory"); };
  const ordered_json off{{"enabled", false}, {"managed", false}, {"cloud", false}};
  const ordered_json on{{"enabled", true}, {"managed", false}, {"cloud", false}};
  start();
  EXPECT_EQ(ok("clipboard_history_takeover_off"), off) << "already off: nothing to do";
  EXPECT_FALSE(mark());

  registry.set_dword(os::kHkeyCurrentUser, ClipboardHistorySwitch::kSystemKey, "EnableClipboardHistory", 1);
  EXPECT_EQ(ok("clipboard_history_state"), on);
  EXPECT_EQ(ok("clipboard_history_takeover_off"), off);
  EXPECT_TRUE(mark());
  EXPECT_EQ(ok("clipboard_history_set", {{"enabled", true}}), on);
  EXPECT_FALSE(mark()) << "the user's own choice is left alone by the clean-up";
  EXPECT_EQ(ok("clipboard_history_set", {{"enabled", false}}), off);

  auto wrong = invoke("clipboard_history_set", {{"enabled", "yes"}});
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(wrong->ok);
  EXPECT_NE(wrong->text.find("invalid args `enabled` for command `clipboard_history_set`"), std::string::npos);
}

TEST_F(SettingsApplyTest, APolicyDecidesTheSystemsHistoryAndForbidsTheCloud) {
  using platform::ClipboardHistorySwitch;
  os::SimulatedRegistry& registry = desktop_.registry();
  registry.set_dword(os::kHkeyCurrentUser, ClipboardHistorySwitch::kSystemKey, "EnableClipboardHistory", 0);
  registry.set_dword(os::kHkeyCurrentUser, ClipboardHistorySwitch::kSystemKey, "EnableCloudClipboard", 1);
  registry.set_dword(os::kHkeyLocalMachine, ClipboardHistorySwitch::kPolicyKey, "AllowClipboardHistory", 1);
  registry.set_dword(os::kHkeyLocalMachine, ClipboardHistorySwitch::kPolicyKey, "AllowCrossDeviceClipboard", 0);
  start();
  const ordered_json managed{{"enabled", true}, {"managed", true}, {"cloud", false}};
  EXPECT_EQ(ok("clipboard_history_state"), managed);
  for (bool enabled : {true, false}) {
    auto refused = invoke("clipboard_history_set", {{"enabled", enabled}});
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_NE(refused->text.find("the clipboard history is set by an administrator policy"), std::string::npos);
  }
  EXPECT_EQ(ok("clipboard_history_takeover_off"), managed);
  EXPECT_FALSE(registry.value(os::kHkeyCurrentUser, ClipboardHistorySwitch::kOwnKey, "SwitchedOffClipboardHistory"));
}

TEST_F(SettingsApplyTest, WebsiteSymbolsOffOrForbiddenAreRemovedAtEveryCall) {
  start();
  auto last_site_icons_event = [this] { return events("site-icons:changed").back().payload; };
  EXPECT_EQ(last_site_icons_event(), "false");
  saved([](ordered_json& s) { s["loadSiteIcons"] = false; });
  EXPECT_EQ(last_site_icons_event(), "true");
  saved([](ordered_json& s) { s["loadSiteIcons"] = true; });
  EXPECT_EQ(last_site_icons_event(), "false");
  desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableSiteIcons", 1);
  const std::size_t before = events("site-icons:changed").size();
  saved([](ordered_json&) {});
  saved([](ordered_json&) {});
  EXPECT_EQ(events("site-icons:changed").size(), before + 2);
  EXPECT_EQ(last_site_icons_event(), "true");
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

TEST_F(SettingsApplyTest, SwitchingTheBrowserExtensionHasTheFieldWatchLookAgainOnlyOnAChange) {
  start();
  const auto assist = records_->find<FieldAssistRecord>();
  ASSERT_TRUE(assist && records_->find<BridgeRecord>());
  std::atomic<int> looks{0};
  assist->parts.refresh_watch = [&looks] { ++looks; };
  const struct {
    bool enabled;
    int looks;
  } steps[] = {{false, 1}, {false, 1}, {true, 2}, {true, 2}};
  for (const auto& step : steps) {
    saved([&](ordered_json& s) { s["browserExtensionEnabled"] = step.enabled; });
    EXPECT_EQ(looks.load(), step.looks) << "switched " << (step.enabled ? "on" : "off");
  }
}

}  // namespace
}  // namespace qm::app
