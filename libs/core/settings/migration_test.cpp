#include <functional>

#include <gtest/gtest.h>

#include "core/settings/migration.h"
#include "core/settings/settings_writer.h"
#include "core/settings/testing/settings_text.h"

namespace qm {
namespace {

using Change = std::function<void(AppSettings&)>;


AppSettings read_old(const std::string& text) {
  auto read = testing::settings_from_text(text);
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error());
  return read ? *read : AppSettings{};
}

struct MigrationCase {
  std::string old_file;  // a record as an older build wrote it
  Change expect;         // what migration changes in the record read from it
};

// What records of layout 4 or lower (and of layout 1) gain on their way to 8 when nothing else
// applies.
void to_8(AppSettings& s) { s.schema_version = 8; }
void from_layout_3_or_4(AppSettings& s) {
  to_8(s);
  s.field_search_trigger = "";
  s.triggers_enabled = false;
  s.field_search_enabled = false;
  s.field_search_mode = FieldSearchMode::Trigger;
}
void from_layout_1(AppSettings& s) {
  from_layout_3_or_4(s);
  s.welcome_completed = true;
  s.win_v_opens_popup = false;
}

TEST(Migration, RaisesEveryOlderLayoutToEight) {
  const MigrationCase cases[] = {
      // Layout 1: Win+V opened the popup through a switch; Ctrl+Shift+B pasted the next clip.
      {R"({"schemaVersion": 1, "winVOpensPopup": true, "hotkey": "Ctrl+Alt+V", "pasteNextHotkey": "Ctrl+Shift+B"})",
       [](AppSettings& s) {
         from_layout_1(s);
         s.hotkey = "Win+V";
         s.paste_next_hotkey = "Ctrl+Shift+V";
       }},
      {R"({"schemaVersion": 1, "hotkey": "Ctrl+Shift+V", "copyToQueueHotkey": "ctrl+shift+v", "pasteNextHotkey": "Ctrl+Shift+B"})",
       [](AppSettings& s) {
         from_layout_1(s);
         s.hotkey = "Win+V";  // the copy hotkey still holds Ctrl+Shift+V, so paste-next keeps B
       }},
      {R"({"hotkey": "shift + control + v"})",  // no layout at all counts as layout 1
       [](AppSettings& s) {
         from_layout_1(s);
         s.hotkey = "Win+V";
       }},
      {R"({"schemaVersion": 0, "hotkey": "Ctrl+Alt+V"})", from_layout_1},
      // Layout 2: the welcome did not exist; the Win+V switch has no effect any more.
      {R"({"schemaVersion": 2, "winVOpensPopup": true, "hotkey": "Ctrl+Shift+V"})",
       [](AppSettings& s) {
         from_layout_3_or_4(s);
         s.welcome_completed = true;
       }},
      // Layout 3: the cut hotkey came with a default that may clash.
      {R"({"schemaVersion": 3, "openMainHotkey": "Ctrl+Shift+X", "welcomeCompleted": false})",
       [](AppSettings& s) {
         from_layout_3_or_4(s);
         s.cut_to_queue_hotkey = "";
       }},
      {R"({"schemaVersion": 3, "cutToQueueHotkey": "Ctrl+Shift+X"})", from_layout_3_or_4},
      // Layout 4: the field search had a switch instead of a trigger text.
      {R"({"schemaVersion": 4, "fieldSearchEnabled": true, "triggersEnabled": true, "welcomeCompleted": true})",
       [](AppSettings& s) {
         from_layout_3_or_4(s);
         s.field_search_trigger = "qqq";
       }},
      {R"({"schemaVersion": 4, "fieldSearchTrigger": "abc", "welcomeCompleted": true})", from_layout_3_or_4},
      // Layout 5: an own position of custom had no free monitor yet.
      {R"({"schemaVersion": 5, "popupOwnPosition": "custom", "fieldSearchEnabled": true, "fieldSearchTrigger": "zz"})",
       [](AppSettings& s) {
         to_8(s);
         s.popup_monitor = MonitorChoice::Free;
         s.field_search_mode = FieldSearchMode::Trigger;
       }},
      // Layout 6: the field search mode did not exist.
      {R"({"schemaVersion": 6, "fieldSearchTrigger": "", "fieldSearchHotkey": "Ctrl+Alt+F"})",
       [](AppSettings& s) {
         to_8(s);
         s.field_search_mode = FieldSearchMode::Hotkey;
       }},
      {R"({"schemaVersion": 6, "fieldSearchTrigger": "zz", "fieldSearchHotkey": "Ctrl+Alt+F", "fieldSearchMode": "hotkey"})",
       [](AppSettings& s) {
         to_8(s);
         s.field_search_mode = FieldSearchMode::Both;
       }},
      {R"({"schemaVersion": 6, "fieldSearchTrigger": " \t", "fieldSearchHotkey": "Ctrl+", "fieldSearchMode": "both"})",
       [](AppSettings& s) {
         to_8(s);
         s.field_search_mode = FieldSearchMode::Trigger;
       }},
      // Layout 7: the clipboard quick hotkey came with a default that may clash.
      {R"({"schemaVersion": 7, "pasteNextHotkey": "Alt+Shift+V", "clipboardQuickHotkey": "alt+shift+v", "fieldSearchMode": "both"})",
       [](AppSettings& s) {
         to_8(s);
         s.clipboard_quick_hotkey = "";
       }},
      {R"({"schemaVersion": 7, "fieldSearchMode": "hotkey"})", to_8},
      // Layouts 8 and later pass unchanged.
      {R"({"schemaVersion": 8, "winVOpensPopup": true, "hotkey": "Ctrl+Shift+V", "fieldSearchEnabled": true})",
       [](AppSettings&) {}},
      {R"({"schemaVersion": 9, "hotkey": "Ctrl+Shift+V", "openMainHotkey": "Ctrl+Shift+X"})", [](AppSettings&) {}},
  };
  for (const auto& c : cases) {
    AppSettings old = read_old(c.old_file);
    AppSettings want = old;
    c.expect(want);
    testing::expect_same_settings(migrate_settings(old), want, c.old_file);
  }
}

struct NormalizeCase {
  std::string what;
  Change input;   // applied to default_settings()
  Change expect;  // applied to default_settings()
};

TEST(Normalize, RepairsWhatTheLayoutDoesNotAllow) {
  const NormalizeCase cases[] = {
      {"hotkey that does not parse", [](AppSettings& s) { s.hotkey = "Ctrl+Nothing"; }, [](AppSettings&) {}},
      {"hotkey kept as written", [](AppSettings& s) { s.hotkey = " ctrl + q "; }, [](AppSettings& s) { s.hotkey = " ctrl + q "; }},
      {"maxClips 0", [](AppSettings& s) { s.max_clips = 0; }, [](AppSettings&) {}},
      {"sites", [](AppSettings& s) { s.excluded_sites = {"https://www.Example.com/x", "example.com", "bad site", "", "b.org"}; },
       [](AppSettings& s) { s.excluded_sites = {"example.com", "b.org"}; }},
      {"trigger trimmed", [](AppSettings& s) { s.field_search_trigger = " \tzz "; }, [](AppSettings& s) { s.field_search_trigger = "zz"; }},
      {"trigger too short", [](AppSettings& s) { s.field_search_trigger = "q"; }, [](AppSettings& s) { s.field_search_trigger = ""; }},
      {"trigger with a blank", [](AppSettings& s) { s.field_search_trigger = "a b"; }, [](AppSettings& s) { s.field_search_trigger = ""; }},
      {"trigger too long", [](AppSettings& s) { s.field_search_trigger = std::string(25, 'q'); },
       [](AppSettings& s) { s.field_search_trigger = ""; }},
      {"deleteAfterMinutes 0", [](AppSettings& s) { s.delete_after_minutes = 0; }, [](AppSettings&) {}},
      {"deleteAfterMinutes 5", [](AppSettings& s) { s.delete_after_minutes = 5; }, [](AppSettings& s) { s.delete_after_minutes = 5; }},
      {"quick transforms of the wrong kind",
       [](AppSettings& s) { s.quick_transforms = {TransformId::NewGuid, TransformId::PlainText, TransformId::Upper}; },
       [](AppSettings&) {}},
      {"quick transforms that suit",
       [](AppSettings& s) { s.quick_transforms = {TransformId::Upper, TransformId::QrRead, TransformId::PathsSlash}; },
       [](AppSettings& s) { s.quick_transforms = {TransformId::Upper, TransformId::QrRead, TransformId::PathsSlash}; }},
      {"queueShown 0", [](AppSettings& s) { s.queue_shown = 0; }, [](AppSettings& s) { s.queue_shown = 1; }},
      {"queueShown 9", [](AppSettings& s) { s.queue_shown = 9; }, [](AppSettings& s) { s.queue_shown = 5; }},
      {"queue spot above", [](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{QueuePlace::Above}; }, [](AppSettings&) {}},
      {"queue spot below", [](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{QueuePlace::Below}; },
       [](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{QueuePlace::Below}; }},
      {"dragged queue spot clamped",
       [](AppSettings& s) {
         s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::After, 20000, 0}, {PopupAxisRule::Start, 0, -200000}};
       },
       [](AppSettings& s) {
         s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::After, 10000, 0}, {PopupAxisRule::Start, 0, -100000}};
       }},
      {"own queue window at the cursor",
       [](AppSettings& s) {
         s.queue_own_placement = Placement::Cursor;
         s.queue_own_monitor = MonitorChoice::Free;
       },
       [](AppSettings&) {}},
      {"own queue window at the focus with a position",
       [](AppSettings& s) {
         s.queue_own_placement = Placement::Focus;
         s.queue_own_position = CustomPopupPosition{"M", "Main", {0, 0, 10, 10}, 1, 2};
         s.queue_own_hold = QueueSpotHold{{AxisOrigin::End, 300000, false}, {AxisOrigin::Start, -300000, true}, true};
       },
       [](AppSettings& s) {
         s.queue_own_placement = Placement::Custom;
         s.queue_own_monitor = MonitorChoice::Free;
         s.queue_own_position = CustomPopupPosition{"M", "Main", {0, 0, 10, 10}, 1, 2};
         s.queue_own_hold = QueueSpotHold{{AxisOrigin::End, 100000, false}, {AxisOrigin::Start, -100000, true}, true};
       }},
      {"own queue hold without a position",
       [](AppSettings& s) { s.queue_own_hold = QueueSpotHold{}; }, [](AppSettings&) {}},
      {"own popup position at the focus",
       [](AppSettings& s) {
         s.popup_own_position = Placement::Focus;
         s.popup_placement = Placement::Cursor;
         s.popup_focus_fallback = Placement::TopLeft;
       },
       [](AppSettings& s) {
         s.popup_own_position = Placement::TopLeft;
         s.popup_placement = Placement::Cursor;
         s.popup_focus_fallback = Placement::TopLeft;
       }},
      {"no usable popup position at all",
       [](AppSettings& s) {
         s.popup_own_position = Placement::Cursor;
         s.popup_placement = Placement::Focus;
         s.popup_focus_fallback = Placement::Cursor;
         s.popup_monitor = MonitorChoice::Free;
       },
       [](AppSettings& s) {
         s.popup_own_position = Placement::Center;
         s.popup_placement = Placement::Focus;
         s.popup_focus_fallback = Placement::Cursor;
       }},
      {"popup placed at a screen place",
       [](AppSettings& s) {
         s.popup_own_position = Placement::TopRight;
         s.popup_placement = Placement::Center;
         s.popup_focus_fallback = Placement::BottomLeft;
       },
       [](AppSettings& s) {
         s.popup_own_position = Placement::TopRight;
         s.popup_placement = Placement::TopRight;
         s.popup_focus_fallback = Placement::TopRight;
       }},
      {"free popup monitor with a custom position",
       [](AppSettings& s) {
         s.popup_own_position = Placement::Custom;
         s.popup_monitor = MonitorChoice::Free;
       },
       [](AppSettings& s) {
         s.popup_own_position = Placement::Custom;
         s.popup_monitor = MonitorChoice::Free;
         s.popup_focus_fallback = Placement::Custom;
       }},
  };
  for (const auto& c : cases) {
    AppSettings input = default_settings(), want = default_settings();
    c.input(input);
    c.expect(want);
    AppSettings once = normalize_settings(input);
    testing::expect_same_settings(once, want, c.what);
    testing::expect_same_settings(normalize_settings(once), once, c.what + ", normalised again");
  }
}

TEST(Normalize, SnapsHistoryDaysToTheOfferedSteps) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {2, 3}, {4, 3}, {5, 7}, {7, 7}, {10, 7}, {11, 14}, {22, 30}, {30, 30}, {31, 30}, {4294967295u, 30},
  };
  for (auto [days, want] : cases) {
    AppSettings s = default_settings();
    s.sync_history_days = days;
    EXPECT_EQ(normalize_settings(s).sync_history_days, want) << days;
  }
}

TEST(Normalize, FoldsTheOldClearingFlagsIntoClearMoments) {
  const ClearMoments kAllButSleep{true, true, true, false, true};
  const ClearMoments kNone{false, false, false, false, false};
  const ClearMoments kChosen{false, true, false, true, false};
  struct Case {
    bool lock;
    std::optional<bool> exit;
    std::optional<ClearMoments> moments, want;
  } cases[] = {
      {true, std::nullopt, kChosen, kChosen},   {true, false, std::nullopt, kAllButSleep},
      {false, true, kChosen, kChosen},          {false, true, std::nullopt, kAllButSleep},
      {false, false, kChosen, kNone},           {false, false, std::nullopt, kNone},
      {false, std::nullopt, kChosen, kChosen},  {false, std::nullopt, std::nullopt, kNone},
  };
  for (const auto& c : cases) {
    AppSettings s = default_settings();
    s.clear_on_lock = c.lock;
    s.clear_on_exit = c.exit;
    s.clear_moments = c.moments;
    AppSettings n = normalize_settings(s);
    EXPECT_EQ(n.clear_moments, c.want) << c.lock << " " << c.exit.value_or(false) << c.exit.has_value();
    EXPECT_FALSE(n.clear_on_exit);
    EXPECT_FALSE(n.clear_on_lock);
  }
}

TEST(Normalize, KeepsTheFirstFiveHundredSites) {
  AppSettings s = default_settings();
  for (int i = 0; i < 600; ++i) s.excluded_sites.push_back("site" + std::to_string(i) + ".example");
  s.excluded_sites.insert(s.excluded_sites.begin() + 1, "WWW.site0.example");
  auto sites = normalize_settings(s).excluded_sites;
  ASSERT_EQ(sites.size(), 500u);
  EXPECT_EQ(sites.front(), "site0.example");
  EXPECT_EQ(sites[1], "site1.example");
  EXPECT_EQ(sites.back(), "site499.example");
}

TEST(Normalize, EveryRecordReadFromOldFilesSettles) {
  for (const char* text : {"{}", "[]", R"({"clearOnLock": true, "popupOwnPosition": "cursor", "queueShown": 0})",
                           R"({"schemaVersion": 3, "fieldSearchEnabled": true, "queueOwnPlacement": "focus"})"}) {
    AppSettings once = normalize_settings(migrate_settings(read_old(text)));
    testing::expect_same_settings(normalize_settings(once), once, text);
    EXPECT_NE(once.popup_own_position, Placement::Focus) << text;
    EXPECT_NE(once.queue_own_placement, Placement::Focus) << text;
    EXPECT_TRUE(once.clear_moments) << text;
  }
}

TEST(Bundle, SettingsFromABundleKeepThisDevicesRulesBrowsersAndFolders) {
  AppSettings current = default_settings();
  current.rules = {{"mine", "", PrivacyAction::Mask}};
  current.browser_seen["chrome"] = {"Chrome", 1, "1", {}};
  current.sync_receive_folder = "/home/me/in";
  current.sync_photo_folder = "/home/me/photos";

  EXPECT_FALSE(settings_from_bundle(std::nullopt, current));
  AppSettings too_new = read_old(R"({"schemaVersion": 9})");
  EXPECT_FALSE(settings_from_bundle(too_new, current));

  AppSettings bundled = read_old(
      R"({"schemaVersion": 2, "maxClips": 0, "rules": [{"pattern": "theirs"}], "theme": "dark",
          "browserSeen": {"edge": {}}, "syncReceiveFolder": "/other", "syncPhotoFolder": null})");
  auto imported = settings_from_bundle(bundled, current);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->schema_version, 8u);
  EXPECT_TRUE(imported->welcome_completed);
  EXPECT_EQ(imported->theme, ThemeChoice::Dark);
  EXPECT_EQ(imported->max_clips, 0u);  // normalised only when saved
  EXPECT_EQ(imported->rules, current.rules);
  EXPECT_EQ(imported->browser_seen, current.browser_seen);
  EXPECT_EQ(imported->sync_receive_folder, current.sync_receive_folder);
  EXPECT_EQ(imported->sync_photo_folder, current.sync_photo_folder);
}

}  // namespace
}  // namespace qm
