// Recording hotkeys and field keys over a real start: the hotkeys keep quiet while a recording
// runs, a commit registers and stores the chord, and a recording nobody ends still ends.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/testing/started_program.h"
#include "app/state/platform_services.h"
#include "core/keys/hotkey.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/hotkey/hotkey_slot.h"

namespace qm::app {
namespace {

class KeyRecordingTest : public StartedProgramTest {
 protected:
  void SetUp() override {
    StartedProgramTest::SetUp();
    start();
    os::ProgramStart program;
    program.image_path = "C:\\Program Files\\Other\\editor.exe";
    const std::uint32_t pid = desktop_.processes().start_program(program);
    editor_ = desktop_.windows().create_foreign_window({pid, 0, "Editor", "window"});
  }

  // Whether pressing the chord in another program's window opens the popup; hides it again.
  bool opens_popup(std::initializer_list<std::uint32_t> modifiers, std::uint32_t key) {
    desktop_.windows().user_activates(editor_);
    desktop_.input().press_chord(modifiers, key);
    EXPECT_TRUE(desktop_.windows().wait_until_idle());
    shell_.run_posted();
    const os::Hwnd popup = *shell_.window_handle("popup");
    const bool shown = desktop_.windows().is_window_visible(popup);
    if (shown) {
      auto closed = shell_.invoke("popup", "popup_close", {{"restoreFocus", false}}).wait();
      EXPECT_TRUE(closed && closed->ok) << (closed ? closed->text : "no answer");
      shell_.run_posted();
      EXPECT_TRUE(desktop_.windows().wait_until_idle());
      EXPECT_FALSE(desktop_.windows().is_window_visible(popup));
    }
    return shown;
  }
  ordered_json begin(const char* slot) { return ok("hotkey_record_begin", {{"slot", slot}}); }
  ordered_json commit(const char* slot, const std::string& text) {
    return ok("hotkey_record_commit", {{"slot", slot}, {"text", text}});
  }
  ordered_json field_commit(const char* role, const std::string& text) {
    return ok("field_key_record_commit", {{"role", role}, {"text", text}});
  }
  const HotkeySlots& slots() { return state_->platform->hotkeys; }
  bool any_suspended() {
    for (const auto& r : kHotkeySlotRegistrations)
      if (const auto& slot = slots().*r.slot; slot && slot->hotkey_is_suspended()) return true;
    return false;
  }
  // Waits (bounded) until that many recording time-outs ran out.
  bool time_outs_passed(std::uint64_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (apply_->recording_time_outs_passed.load() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return apply_->recording_time_outs_passed.load() >= count;
  }
  void change(const std::function<void(AppSettings&)>& edit) { ASSERT_TRUE(state_->settings->update_settings(edit)); }

  os::Hwnd editor_ = 0;
};

TEST_F(KeyRecordingTest, WhileRecordingNothingOpensAndTheCommittedChordDoes) {
  ASSERT_TRUE(opens_popup({os::kVkLWin}, 'V'));
  begin("popup");
  EXPECT_FALSE(opens_popup({os::kVkLWin}, 'V'));
  EXPECT_EQ(commit("popup", "Ctrl+Alt+K"), "registered");
  EXPECT_EQ(settings().hotkey, "Ctrl+Alt+K");
  EXPECT_FALSE(any_suspended());
  EXPECT_TRUE(opens_popup({os::kVkControl, os::kVkMenu}, 'K'));
  EXPECT_FALSE(opens_popup({os::kVkLWin}, 'V'));
}

TEST_F(KeyRecordingTest, ARecordingNobodyEndsEndsAsACancelAfterItsTimeOut) {
  apply_->recording_time_out = std::chrono::milliseconds(20);
  begin("popup");
  EXPECT_TRUE(any_suspended());
  // The page went away: no commit and no cancel come.
  ASSERT_TRUE(time_outs_passed(1));
  EXPECT_FALSE(apply_->hotkey_recording());
  EXPECT_FALSE(any_suspended());
  EXPECT_TRUE(opens_popup({os::kVkLWin}, 'V'));
  EXPECT_EQ(settings().hotkey, "Win+V");
}

TEST_F(KeyRecordingTest, AnOlderRecordingsTimeOutLeavesALaterOneAlone) {
  apply_->recording_time_out = std::chrono::seconds(1);
  begin("pasteNext");
  apply_->recording_time_out = std::chrono::hours(1);
  begin("copyToQueue");
  ASSERT_EQ(apply_->recording_time_outs_passed.load(), 0u) << "the second recording began too late to show anything";
  ASSERT_TRUE(time_outs_passed(1));  // the first recording's
  EXPECT_EQ(apply_->recorded_hotkey(), HotkeySlotId::CopyToQueue);
  EXPECT_TRUE(any_suspended());
  ok("hotkey_record_cancel", {{"slot", "copyToQueue"}});
  EXPECT_FALSE(any_suspended());
}

TEST_F(KeyRecordingTest, ARecordingEndsAsACancelWhenItsPageLeaves) {
  struct Case {
    const char* what;
    std::function<void()> leave;
    bool ends;
  };
  const Case cases[] = {
      {"the main window hides", [&] { ok("window_close", {{"label", "settings"}}); }, true},
      {"the settings page starts again", [&] { shell_.open_window("settings"); }, true},
      {"the settings page goes", [&] {
         shell_.close_window("settings");
         shell_.open_window("settings");
       }, true},
      {"another window's page starts again", [&] { shell_.open_window("popup"); }, false},
  };
  for (const Case& c : cases) {
    for (const bool field_key : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (field_key ? ", a field key" : ", a hotkey"));
      if (field_key)
        ok("field_key_record_begin", {{"role", "toggle"}});
      else
        begin("popup");
      ASSERT_TRUE(any_suspended());
      c.leave();
      shell_.run_posted();
      EXPECT_EQ(!apply_->hotkey_recording() && !apply_->field_key_recording(), c.ends);
      EXPECT_EQ(any_suspended(), !c.ends);
      EXPECT_EQ(opens_popup({os::kVkLWin}, 'V'), c.ends);
      // A cancel the page sends late, once it is back, changes nothing.
      if (field_key)
        ok("field_key_record_cancel", {{"role", "toggle"}});
      else
        ok("hotkey_record_cancel", {{"slot", "popup"}});
      EXPECT_FALSE(any_suspended());
    }
  }
  EXPECT_EQ(settings().hotkey, "Win+V");
}

TEST_F(KeyRecordingTest, AltGraphTypingAnswersPerInstalledLayout) {
  desktop_.input().set_installed_layouts({os::kLayoutGerman, os::kLayoutUsEnglish});
  const ordered_json euro = {{{"kind", "text"}, {"text", "\xE2\x82\xAC"}}, {{"kind", "nothing"}}};
  const ordered_json at = {{{"kind", "text"}, {"text", "@"}}, {{"kind", "nothing"}}};
  const ordered_json nothing = {{{"kind", "nothing"}}, {{"kind", "nothing"}}};
  struct Case {
    std::string text;
    ordered_json answer;
  };
  const Case cases[] = {
      {"Ctrl+Alt+E", euro},
      {"Ctrl+Alt+Shift+E", euro},
      {"Ctrl+Alt+Q", at},
      {"Alt+Q", at},                // only the key and Shift count
      {"Win+Ctrl+Alt+Q", at},
      {"strg+alt+q", at},
      {"Ctrl+Alt+K", nothing},
      {"Ctrl+Alt+F4", nothing},
      {"Q", nullptr},               // no chord
      {"Ctrl+Alt+", nullptr},
      {"", nullptr},
      {std::string("Ctrl+Alt+\0E", 11), nullptr},
      {"Ctrl+Alt+\xff", nullptr},
      {std::string(1 << 20, 'E'), nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ok("hotkey_alt_graph_typing", {{"text", c.text}}), c.answer) << c.text.substr(0, 20);
  // A system that lists no layout.
  desktop_.input().set_installed_layouts({});
  EXPECT_EQ(ok("hotkey_alt_graph_typing", {{"text", "Ctrl+Alt+E"}}), nullptr);
  EXPECT_FALSE(error("hotkey_alt_graph_typing", {{"slot", "popup"}}).empty());
}

TEST_F(KeyRecordingTest, TheCommitsAnswers) {
  struct Case {
    const char* recording;  // none: no recording
    const char* slot;
    std::string text;
    const char* outcome;
  } cases[] = {
      {"pasteNext", "pasteNext", "Ctrl+Shift+V", "registered"},  // its own chord
      {"pasteNext", "pasteNext", "Ctrl+Shift+C", "conflict"},    // copyToQueue's
      {"pasteNext", "pasteNext", "Alt+Shift+V", "conflict"},     // clipboardQuick's
      {"pasteNext", "pasteNext", "Tab", "invalid"},              // no modifier: no hotkey
      {"pasteNext", "pasteNext", "Shift+Tab", "registered"},
      {"pasteNext", "pasteNext", "Ctrl+Space", "conflict"},      // the toggle key
      {"pasteNext", "pasteNext", "Win+L", "conflict"},           // the system keeps it
      {"pasteNext", "copyToQueue", "Ctrl+Alt+C", "invalid"},     // another slot than recorded
      {nullptr, "pasteNext", "Ctrl+Alt+N", "invalid"},
      {"pasteNext", "pasteNext", "Q", "invalid"},
      {"pasteNext", "pasteNext", std::string("Ctrl+\0", 6), "invalid"},
      {"pasteNext", "pasteNext", "\xff\xfe+K", "invalid"},
      {"pasteNext", "pasteNext", std::string(1 << 20, 'K'), "invalid"},
  };
  for (const Case& c : cases) {
    const std::string before = settings().paste_next_hotkey;
    if (c.recording) begin(c.recording);
    EXPECT_EQ(commit(c.slot, c.text), c.outcome) << c.text.substr(0, 20);
    if (std::string_view(c.outcome) == "registered") {
      EXPECT_EQ(settings().paste_next_hotkey, format_hotkey(*parse_hotkey(c.text)));
      EXPECT_EQ(slots().paste_next->hotkey_binding(), parse_hotkey(c.text));
    } else {
      EXPECT_EQ(settings().paste_next_hotkey, before) << c.text.substr(0, 20);
      EXPECT_TRUE(c.recording == nullptr || any_suspended()) << "a refused commit leaves the recording open";
    }
    if (c.recording) ok("hotkey_record_cancel", {{"slot", c.recording}});
    EXPECT_FALSE(any_suspended());
  }
  // Empty or unreadable field keys: their defaults count.
  change([](AppSettings& s) {
    s.field_accept_key = "";
    s.field_toggle_key = "nonsense+";
  });
  for (const char* chord : {"Ctrl+Space"}) {
    begin("pasteNext");
    EXPECT_EQ(commit("pasteNext", chord), "conflict") << chord;
    ok("hotkey_record_cancel", {{"slot", "pasteNext"}});
  }
  EXPECT_TRUE(error("hotkey_record_begin", {{"slot", "nope"}}).find("`clipboardQuick`") != std::string::npos);
}

TEST_F(KeyRecordingTest, ACommitDuringAFieldKeyRecordingStaysQuietUntilThatEnds) {
  ok("field_key_record_begin", {{"role", "accept"}});
  begin("pasteNext");
  EXPECT_EQ(commit("pasteNext", "Ctrl+Alt+P"), "registered");
  EXPECT_EQ(slots().paste_next->hotkey_binding(), parse_hotkey("Ctrl+Alt+P"));
  EXPECT_TRUE(slots().paste_next->hotkey_is_suspended());
  EXPECT_FALSE(opens_popup({os::kVkLWin}, 'V'));
  ok("field_key_record_cancel", {{"role", "toggle"}});  // not the role recorded: nothing ends
  EXPECT_TRUE(any_suspended());
  ok("field_key_record_cancel", {{"role", "accept"}});
  EXPECT_FALSE(any_suspended());
  EXPECT_TRUE(opens_popup({os::kVkLWin}, 'V'));
}

TEST_F(KeyRecordingTest, AFailedStoreGivesTheSlotItsOldBinding) {
  begin("pasteNext");
  const auto* file = dynamic_cast<const JsonSettingsStore*>(state_->settings.get());
  ASSERT_TRUE(file);
  // The settings file's place is taken by a folder that a rename cannot replace.
  std::filesystem::remove(file->path());
  std::filesystem::create_directories(file->path() / "held");
  const std::string refused = error("hotkey_record_commit", {{"slot", "pasteNext"}, {"text", "Ctrl+Alt+P"}});
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(slots().paste_next->hotkey_binding(), parse_hotkey("Ctrl+Shift+V"));
  EXPECT_TRUE(slots().paste_next->hotkey_is_suspended());  // still recording
  EXPECT_EQ(settings().paste_next_hotkey, "Ctrl+Shift+V");
  ok("hotkey_record_cancel", {{"slot", "pasteNext"}});
  EXPECT_FALSE(any_suspended());
  std::filesystem::remove_all(file->path());
}

TEST_F(KeyRecordingTest, FieldKeysAreCheckedAndStored) {
  struct Case {
    const char* recording;
    const char* role;
    std::string text;
    const char* problem;  // none: saved
    std::string stored;   // the role's setting afterwards
  } cases[] = {
      {"accept", "accept", "Ctrl+J", nullptr, "Ctrl+J"},
      {"toggle", "toggle", "strg+j", "same", "Ctrl+Space"},
      {"accept", "accept", "space", nullptr, "Space"},
      {"toggle", "toggle", "Space", "typing", "Ctrl+Space"},
      {"accept", "accept", "Ctrl+Space", "same", "Space"},
      {"accept", "accept", "Ctrl+Shift+V", "hotkey", "Space"},
      {"accept", "toggle", "Ctrl+K", "invalid", "Ctrl+Space"},  // the other role is recorded
      {"accept", "accept", "\xff", "invalid", "Space"},
      {"accept", "accept", "Tab", nullptr, "Tab"},
  };
  for (const Case& c : cases) {
    ok("field_key_record_begin", {{"role", c.recording}});
    const ordered_json answer = field_commit(c.role, c.text);
    if (c.problem) {
      EXPECT_EQ(answer, (ordered_json{{"status", "problem"}, {"problem", c.problem}})) << c.text;
      EXPECT_TRUE(any_suspended());
    } else {
      EXPECT_EQ(answer, (ordered_json{{"status", "saved"}})) << c.text;
    }
    const AppSettings s = settings();
    EXPECT_EQ(std::string_view(c.role) == "accept" ? s.field_accept_key : s.field_toggle_key, c.stored) << c.text;
    ok("field_key_record_cancel", {{"role", c.recording}});
    EXPECT_FALSE(any_suspended());
  }
}

}  // namespace
}  // namespace qm::app
