#include "core/settings/settings_reader.h"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/settings/settings_writer.h"
#include "core/settings/testing/settings_text.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::absent_record;
using testing::settings_from_page;
using testing::settings_from_text;


struct ReadCase {
  std::string text;
  std::function<void(AppSettings&)> expect;  // applied to the record `{}` gives
};

TEST(SettingsReader, ReadsRecordsFromTextAndFromThePageAlike) {
  const ReadCase cases[] = {
      {"{}", [](AppSettings&) {}},
      {"[]", [](AppSettings&) {}},
      {" \n{}", [](AppSettings&) {}},
      {R"({"schemaversion": 8})", [](AppSettings&) {}},
      {R"({"Theme": "dark"})", [](AppSettings&) {}},
      {R"({"future": {"a": [1, 2, {"b": null}]}})", [](AppSettings&) {}},
      {R"({"schemaVersion": 8, "autostart": false})",
       [](AppSettings& s) { s.schema_version = 8; s.autostart = false; }},
      {R"({"maxClips": 0})", [](AppSettings& s) { s.max_clips = 0; }},
      {R"({"maxClips": 4294967295})", [](AppSettings& s) { s.max_clips = 4294967295u; }},
      {R"({"deleteAfterMinutes": null})", [](AppSettings&) {}},
      {R"({"deleteAfterMinutes": 90, "popupWidth": 640, "popupHeight": null})",
       [](AppSettings& s) { s.delete_after_minutes = 90; s.popup_width = 640; }},
      {R"({"hotkey": ""})", [](AppSettings& s) { s.hotkey = ""; }},
      {R"({"hotkey": " Win+V "})", [](AppSettings& s) { s.hotkey = " Win+V "; }},
      {R"({"fieldSearchTrigger": " q q "})", [](AppSettings& s) { s.field_search_trigger = " q q "; }},
      {R"({"syncReceiveFolder": "C:\\Users\\x", "syncPhotoFolder": null})",
       [](AppSettings& s) { s.sync_receive_folder = "C:\\Users\\x"; }},
      {R"({"excludedSites": ["a", "b"], "pinnedTransforms": ["upper"], "hiddenTransforms": []})",
       [](AppSettings& s) { s.excluded_sites = {"a", "b"}; s.pinned_transforms = {"upper"}; }},
      {R"({"keybindings": {"close": "Escape", "find": "Ctrl+KeyF"}})",
       [](AppSettings& s) { s.keybindings = {{"close", "Escape"}, {"find", "Ctrl+KeyF"}}; }},
      {R"({"clearOnExit": null})", [](AppSettings&) {}},
      {R"({"clearOnExit": true, "clearOnLock": true})",
       [](AppSettings& s) { s.clear_on_exit = true; s.clear_on_lock = true; }},
      {R"({"triggersEnabled": true, "schemaVersion": 8})",
       [](AppSettings& s) { s.triggers_enabled = true; s.schema_version = 8; }},
      {R"({"winVOpensPopup": true, "fieldSearchEnabled": true})",
       [](AppSettings& s) { s.win_v_opens_popup = true; s.field_search_enabled = true; }},
      {R"({"popupPlacement": "cursor", "popupFocusFallback": "topLeft", "popupOwnPosition": "custom",
           "queueOwnPlacement": "middleLeft", "clearMoments": null})",
       [](AppSettings& s) {
         s.popup_placement = Placement::Cursor;
         s.popup_focus_fallback = Placement::TopLeft;
         s.popup_own_position = Placement::Custom;
         s.queue_own_placement = Placement::MiddleLeft;
       }},
      {R"({"clearMoments": {}})", [](AppSettings& s) { s.clear_moments = ClearMoments{}; }},
      {"[8, false]", [](AppSettings& s) { s.schema_version = 8; s.autostart = false; }},
      // The tenth item is the input-only winVOpensPopup, the eleventh welcomeCompleted.
      {R"([8, true, "a", "b", "c", "d", "e", "f", "g", true, true])",
       [](AppSettings& s) {
         s.schema_version = 8;
         s.hotkey = "a";
         s.paste_next_hotkey = "b";
         s.copy_to_queue_hotkey = "c";
         s.cut_to_queue_hotkey = "d";
         s.open_main_hotkey = "e";
         s.field_search_hotkey = "f";
         s.clipboard_quick_hotkey = "g";
         s.win_v_opens_popup = true;
         s.welcome_completed = true;
       }},
  };
  for (const auto& c : cases) {
    AppSettings want = absent_record();
    c.expect(want);
    auto from_text = settings_from_text(c.text);
    ASSERT_TRUE(from_text) << c.text << ": " << from_text.error();
    testing::expect_same_settings(*from_text, want, c.text);
    auto from_page = settings_from_page(c.text);
    ASSERT_TRUE(from_page) << c.text << ": " << from_page.error();
    testing::expect_same_settings(*from_page, want, c.text);
  }
}

TEST(SettingsReader, TheArrayFormHoldsAllSixtyNineMembersInDeclarationOrder) {
  AppSettings want = default_settings();
  want.win_v_opens_popup = true;
  want.clear_on_exit = false;
  want.clear_on_lock = true;
  want.triggers_enabled = true;
  want.field_search_enabled = true;
  nlohmann::ordered_json object = settings_to_json(want);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (auto& [key, value] : object.items()) {
    if (key == "welcomeCompleted") items.push_back(true);  // winVOpensPopup
    if (key == "clearMoments") items.push_back(false);     // clearOnExit
    if (key == "excludedApps") items.push_back(true);      // clearOnLock
    if (key == "fieldSearchTrigger") {                     // triggersEnabled, fieldSearchEnabled
      items.push_back(true);
      items.push_back(true);
    }
    items.push_back(value);
  }
  ASSERT_EQ(items.size(), 69u);
  auto from_text = settings_from_text(items.dump());
  ASSERT_TRUE(from_text) << from_text.error();
  testing::expect_same_settings(*from_text, want, "array form");
  auto from_page = read_settings_from_ui(items);
  ASSERT_TRUE(from_page) << from_page.error().text();
  testing::expect_same_settings(*from_page, want, "array form from the page");

  items.push_back(nullptr);
  EXPECT_EQ(settings_from_text(items.dump()).error().substr(0, 19), "trailing characters");
  auto too_long = read_settings_from_ui(items);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().text(), "invalid length 70, expected fewer elements in array");
}

struct ErrorCase {
  std::string text;
  std::string error;       // from text
  std::string page_error;  // from the page; empty: the text error without its position
};

constexpr const char* kNotFromPage = "-";  // not a value the page can send

std::string without_position(const std::string& text) {
  auto at = text.rfind(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

TEST(SettingsReader, UnreadableRecordsFailWithTheReadersMessage) {
  const ErrorCase cases[] = {
      {R"({"autostart": "true"})", "invalid type: string \"true\", expected a boolean at line 1 column 20", ""},
      {R"({"autostart": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 15", ""},
      {R"({"autostart": null})", "invalid type: null, expected a boolean at line 1 column 18", ""},
      {R"({"winVOpensPopup": "yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 24", ""},
      {R"({"clearOnExit": 0})", "invalid type: integer `0`, expected a boolean at line 1 column 17", ""},
      {R"({"maxClips": 5000.0})", "invalid type: floating point `5000.0`, expected u32 at line 1 column 19", ""},
      {R"({"maxClips": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 15", ""},
      {R"({"maxClips": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 23", ""},
      {R"({"maxClips": "5000"})", "invalid type: string \"5000\", expected u32 at line 1 column 19", ""},
      {R"({"popupWidth": -640})", "invalid value: integer `-640`, expected u32 at line 1 column 19", ""},
      {R"({"hotkey": null})", "invalid type: null, expected a string at line 1 column 15", ""},
      {R"({"excludedSites": null})", "invalid type: null, expected a sequence at line 1 column 22", ""},
      {R"({"excludedSites": ["a", 1]})", "invalid type: integer `1`, expected a string at line 1 column 25", ""},
      {R"({"keybindings": {"close": 1}})", "invalid type: integer `1`, expected a string at line 1 column 27", ""},
      {R"({"theme": "dark", "theme": "light"})", "duplicate field `theme` at line 1 column 25", kNotFromPage},
      {R"({"clearOnExit": null, "clearOnExit": true})", "duplicate field `clearOnExit` at line 1 column 35", kNotFromPage},
      // A bad value before a repeated name is reported first, as a reader of the text in one pass
      // meets it first. The page seam refuses the repeated name before any reader sees the record.
      {R"({"autostart": 1, "autostart": true})", "invalid type: integer `1`, expected a boolean at line 1 column 15",
       "duplicate field `autostart` at line 1 column 28"},
      {R"({"future": [1, })", "expected value at line 1 column 16", kNotFromPage},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", kNotFromPage},
      {"", "EOF while parsing a value at line 1 column 0", kNotFromPage},
      {"  \n", "EOF while parsing a value at line 2 column 0", kNotFromPage},
      {"{", "EOF while parsing an object at line 1 column 1", kNotFromPage},
      {R"("settings")", "invalid type: string \"settings\", expected struct AppSettings at line 1 column 10", ""},
      {"42", "invalid type: integer `42`, expected struct AppSettings at line 1 column 2", ""},
      {"true", "invalid type: boolean `true`, expected struct AppSettings at line 1 column 4", ""},
      {"null", "invalid type: null, expected struct AppSettings at line 1 column 4", ""},
      {"[8, \"no\"]", "invalid type: string \"no\", expected a boolean at line 1 column 8", ""},
  };
  for (const auto& c : cases) {
    auto from_text = settings_from_text(c.text);
    ASSERT_FALSE(from_text) << c.text;
    EXPECT_EQ(from_text.error(), c.error) << c.text;
    if (c.page_error == kNotFromPage) continue;
    auto from_page = settings_from_page(c.text);
    ASSERT_FALSE(from_page) << c.text;
    EXPECT_EQ(from_page.error(), c.page_error.empty() ? without_position(c.error) : c.page_error) << c.text;
  }
}

TEST(SettingsReader, ALenientWarningStaysLoggedWhenALaterMemberFails) {
  testing::LogCapture log;
  auto settings = settings_from_text(R"({"theme": "neon", "theme": "dark"})");
  ASSERT_FALSE(settings);
  EXPECT_EQ(settings.error(), "duplicate field `theme` at line 1 column 25");
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "settings value \"neon\" is unknown to this build, using the default: unknown variant `neon`, "
                      "expected one of `system`, `light`, `dark`"));
}

TEST(SettingsReader, TheRecordCountsAsOneLevelOfTheNestingLimit) {
  auto nested = [](std::size_t depth) {
    return "{\"future\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(settings_from_text(nested(127)));
  auto too_deep = settings_from_text(nested(128));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(without_position(too_deep.error()), "recursion limit exceeded");
}

TEST(SettingsReader, LeavesTheOffsetDirectlyAfterTheRecord) {
  std::string text = "  {\"autostart\": false} , \"next\"";
  std::size_t offset = 0;
  auto settings = parse_settings_json(text, offset);
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->autostart);
  EXPECT_EQ(text.substr(offset), " , \"next\"");
}

}  // namespace
}  // namespace qm
