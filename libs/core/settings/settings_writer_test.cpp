#include "core/settings/settings_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/settings/testing/settings_text.h"

namespace qm {
namespace {

constexpr const char* kDefaultFile = R"({
  "schemaVersion": 8,
  "autostart": true,
  "hotkey": "Win+V",
  "pasteNextHotkey": "Ctrl+Shift+V",
  "copyToQueueHotkey": "Ctrl+Shift+C",
  "cutToQueueHotkey": "Ctrl+Shift+X",
  "openMainHotkey": "",
  "fieldSearchHotkey": "",
  "clipboardQuickHotkey": "Alt+Shift+V",
  "welcomeCompleted": false,
  "maxClips": 5000,
  "deleteAfterMinutes": null,
  "clearMoments": {
    "shutdown": true,
    "restart": true,
    "lockOrSignOut": false,
    "sleep": false,
    "quit": true
  },
  "excludedApps": [],
  "excludedSites": [],
  "clipboardHandoff": false,
  "rules": [],
  "markedPrivateClips": "mask",
  "notifyDiscardedCopies": true,
  "scheduleReminders": true,
  "loadSiteIcons": true,
  "pastePicturesAsFiles": true,
  "theme": "system",
  "accent": "quillmere",
  "savedAccents": [],
  "windowBackdrop": "mica",
  "language": "de",
  "syncPaused": false,
  "syncOutsideWifi": true,
  "syncHistoryDays": 7,
  "syncSavedOnly": false,
  "syncHiddenClips": true,
  "syncReceiveFolder": null,
  "syncPhotoFolder": null,
  "restoreClipboardAfterPaste": false,
  "popupPlacement": "focus",
  "popupFocusFallback": "bottomRight",
  "popupOwnPosition": "bottomRight",
  "customPosition": null,
  "popupMonitor": "activeWindow",
  "fixedMonitor": null,
  "popupHeight": null,
  "popupWidth": null,
  "keybindings": {},
  "fieldAcceptKey": "Tab",
  "fieldToggleKey": "Ctrl+Space",
  "fieldSearchTrigger": "qqq",
  "fieldSearchMode": "trigger",
  "autoUpdateCheck": true,
  "hiddenTransforms": [],
  "pinnedTransforms": [],
  "quickTransforms": {
    "text": "plainText",
    "image": "ocrText",
    "files": "pathsFull"
  },
  "libraryView": "list",
  "pickBarCollapsed": false,
  "queueShown": 3,
  "queuePlacement": "popup",
  "queuePopupSpot": null,
  "queueOwnPosition": null,
  "queueOwnHold": null,
  "queueOwnPlacement": "bottomRight",
  "queueOwnMonitor": "activeWindow",
  "queueOwnFixedMonitor": null,
  "browserExtensionEnabled": true,
  "browserSeen": {}
})";

TEST(SettingsWriter, DefaultsGiveTheSixtyFourKeysInOrder) {
  EXPECT_EQ(default_settings().hotkey, "Win+V");
  EXPECT_TRUE(default_settings() == AppSettings{});
  EXPECT_EQ(settings_file_text(default_settings()), kDefaultFile);
  EXPECT_EQ(settings_to_json(default_settings()).size(), 64u);
}

TEST(SettingsWriter, InputOnlyMembersAreNeverWritten) {
  AppSettings s = default_settings();
  s.win_v_opens_popup = true;
  s.clear_on_exit = true;
  s.clear_on_lock = true;
  s.triggers_enabled = true;
  s.field_search_enabled = true;
  EXPECT_EQ(settings_file_text(s), kDefaultFile);
}

TEST(SettingsWriter, WritesNestedRecordsAndValueSetsByName) {
  AppSettings s = default_settings();
  s.accent = {AccentKind::Custom, 31, 95, 224};
  s.excluded_apps = {{"notepad.exe"}};
  s.rules = {{"\\d{4}", "pin", PrivacyAction::Mask}};
  s.clear_moments.reset();
  s.custom_position = CustomPopupPosition{std::nullopt, "Main", {-1920, 0, 1920, 1080}, 10, -20};
  s.queue_own_position = CustomPopupPosition{"M1", "Side", {0, 0, 800, 600}, 1, 2};
  s.fixed_monitor = SavedMonitor{"M1", "Main", true};
  s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::After, 250, 0}, {PopupAxisRule::End, 0, -40}};
  s.queue_own_hold = QueueSpotHold{{AxisOrigin::End, 8, false}, {AxisOrigin::Start, 0, true}, true};
  s.quick_transforms = {TransformId::Upper, TransformId::QrRead, TransformId::PathsName};
  s.browser_seen["chrome"] = {"Chrome", 1700000000, "1.2.0", {}};
  s.browser_seen["edge"] = {"Edge", -5, "1.3.0", {"Default", "Profile 1"}};
  auto j = settings_to_json(s);
  EXPECT_EQ(j["accent"], "#1f5fe0");
  EXPECT_EQ(j["excludedApps"].dump(), R"([{"name":"notepad.exe"}])");
  EXPECT_EQ(j["rules"].dump(), R"([{"pattern":"\\d{4}","note":"pin","action":"mask"}])");
  EXPECT_TRUE(j["clearMoments"].is_null());
  EXPECT_EQ(j["customPosition"].dump(),
            R"({"monitorId":null,"monitor":"Main","workArea":{"x":-1920,"y":0,"width":1920,"height":1080},"dipX":10,"dipY":-20})");
  EXPECT_EQ(j["queueOwnPosition"]["monitorId"], "M1");
  EXPECT_EQ(j["fixedMonitor"].dump(), R"({"id":"M1","name":"Main","internal":true})");
  EXPECT_EQ(j["queuePopupSpot"].dump(),
            R"({"kind":"dragged","x":{"rule":"after","share":250},"y":{"rule":"end","dip":-40}})");
  EXPECT_EQ(j["queueOwnHold"].dump(),
            R"({"x":{"from":"end","dip":8,"pastMargin":false},"y":{"from":"start","dip":0,"pastMargin":true},"bottomEdge":true})");
  EXPECT_EQ(j["quickTransforms"].dump(), R"({"text":"upper","image":"qrRead","files":"pathsName"})");
  EXPECT_EQ(j["browserSeen"].dump(),
            R"({"chrome":{"name":"Chrome","lastConnected":1700000000,"extensionVersion":"1.2.0"},)"
            R"("edge":{"name":"Edge","lastConnected":-5,"extensionVersion":"1.3.0","profileDirs":["Default","Profile 1"]}})");

  s.queue_popup_spot = QueueSpotPlace{QueuePlace::LeftBottom};
  EXPECT_EQ(settings_to_json(s)["queuePopupSpot"].dump(), R"({"kind":"place","place":"leftBottom"})");
}

TEST(SettingsWriter, MapsAreWrittenInAscendingByteOrder) {
  AppSettings s = default_settings();
  for (const char* key : {"b", "\xC3\xA9", "a", "B", "ab"}) s.keybindings[key] = "x";
  s.browser_seen["zeta"] = {};
  s.browser_seen["Alpha"] = {};
  auto j = settings_to_json(s);
  std::vector<std::string> keys;
  for (auto& [key, value] : j["keybindings"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
  EXPECT_EQ(j["browserSeen"].begin().key(), "Alpha");
}

TEST(SettingsWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  AppSettings s = default_settings();
  s.field_search_trigger = std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f\xC3\xA4\xE2\x82\xAC") + '\0';
  std::string text = settings_file_text(s);
  EXPECT_NE(text.find(R"("fieldSearchTrigger": "\"\\/\b\t\n\f\r\u0001\u001f)"
                      "\x7f\xC3\xA4\xE2\x82\xAC" R"(\u0000",)"),
            std::string::npos)
      << text;
}

TEST(SettingsWriter, TheBundleMemberIsTheSameRecordInCompactForm) {
  std::string none = "{\"rules\":[]";
  serialize_bundle_settings(std::nullopt, none);
  EXPECT_EQ(none, "{\"rules\":[],\"settings\":null");

  AppSettings s = testing::absent_record();  // optional members empty, clearMoments none
  s.schema_version = 3;
  std::string bundle = "{\"rules\":[]";
  serialize_bundle_settings(s, bundle);
  bundle += "}";
  auto parsed = nlohmann::ordered_json::parse(bundle);
  EXPECT_EQ(bundle.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(parsed["settings"].begin().key(), "schemaVersion");
  EXPECT_EQ(parsed["settings"]["schemaVersion"], 3);
  EXPECT_TRUE(parsed["settings"]["clearMoments"].is_null());
  EXPECT_EQ(parsed["settings"], nlohmann::ordered_json::parse(settings_file_text(s)));
  EXPECT_EQ(parsed["settings"].dump(), nlohmann::ordered_json::parse(settings_file_text(s)).dump());
}

TEST(SettingsWriter, WhatIsWrittenReadsBackTheSame) {
  AppSettings s = default_settings();
  s.accent = {AccentKind::Windows};
  s.delete_after_minutes = 60;
  s.excluded_apps = {{"a.exe"}, {"a.exe"}};
  s.rules = {{"x", "", PrivacyAction::Discard}};
  s.custom_position = CustomPopupPosition{"M", "Main", {1, 2, 3, 4}, 5, 6};
  s.queue_own_position = s.custom_position;
  s.queue_own_hold = QueueSpotHold{{AxisOrigin::Center, -3, true}, {AxisOrigin::End, 4, false}, false};
  s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::Before, 10000, 0}, {PopupAxisRule::Start, 0, -100000}};
  s.queue_own_fixed_monitor = SavedMonitor{"M2", "", false};
  s.browser_seen["k"] = {"n", 1, "v", {"p"}};
  s.saved_accents = {"#000000", "#ffffff"};
  s.popup_own_position = Placement::Custom;
  s.popup_monitor = MonitorChoice::Free;
  auto back = testing::settings_from_text(settings_file_text(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(settings_file_text(*back), settings_file_text(s));
  EXPECT_TRUE(*back == s);
}

}  // namespace
}  // namespace qm
