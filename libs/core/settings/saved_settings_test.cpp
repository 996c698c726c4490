#include "core/settings/saved_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(NormalizeSavedSettings, NumbersAreBroughtIntoRange) {
  const AppSettings in_force = default_settings();
  struct Case {
    std::uint32_t max_clips, queue_shown;
    std::optional<std::uint32_t> delete_after, height, width;
    std::uint32_t want_max_clips, want_queue_shown;
    std::optional<std::uint32_t> want_delete_after, want_height, want_width;
  };
  const Case cases[] = {
      {5, 3, std::nullopt, std::nullopt, std::nullopt, 100, 3, std::nullopt, std::nullopt, std::nullopt},
      {50, 0, 0u, 100u, 100u, 100, 1, std::nullopt, 220u, 400u},
      {200000, 9, 30u, 500u, 2000u, 100000, 5, 30u, 500u, 2000u},
      {500000, 5, std::nullopt, 220u, 400u, 100000, 5, std::nullopt, 220u, 400u},
      {5000, 1, 1u, std::nullopt, 401u, 5000, 1, 1u, std::nullopt, 401u},
  };
  for (const Case& c : cases) {
    AppSettings page = in_force;
    page.max_clips = c.max_clips;
    page.queue_shown = c.queue_shown;
    page.delete_after_minutes = c.delete_after;
    page.popup_height = c.height;
    page.popup_width = c.width;
    const AppSettings saved = normalize_saved_settings(page, in_force);
    EXPECT_EQ(saved.max_clips, c.want_max_clips) << c.max_clips;
    EXPECT_EQ(saved.queue_shown, c.want_queue_shown) << c.queue_shown;
    EXPECT_EQ(saved.delete_after_minutes, c.want_delete_after);
    EXPECT_EQ(saved.popup_height, c.want_height);
    EXPECT_EQ(saved.popup_width, c.want_width);
  }
}

TEST(NormalizeSavedSettings, APopupHotkeyThatDoesNotParseKeepsTheOneInForce) {
  AppSettings in_force = default_settings();
  in_force.hotkey = "Ctrl+Alt+K";
  for (const char* text : {"Q", "", "Ctrl+", "Strg+Ä+Ü", "Ctrl+Alt+Ж", "\xe4\xb8\xad+V"}) {
    AppSettings page = in_force;
    page.hotkey = text;
    EXPECT_EQ(normalize_saved_settings(page, in_force).hotkey, "Ctrl+Alt+K") << text;
  }
  AppSettings page = in_force;
  page.hotkey = "Win+Shift+V";
  EXPECT_EQ(normalize_saved_settings(page, in_force).hotkey, "Win+Shift+V");
}

TEST(NormalizeSavedSettings, FieldKeysStayValidFallingBackToTheKeysInForceThenToASpare) {
  AppSettings in_force = default_settings();
  in_force.field_accept_key = "Ctrl+Enter";
  in_force.field_toggle_key = "Ctrl+Space";

  // A valid pair is stored in its canonical form.
  AppSettings page = in_force;
  page.field_accept_key = "strg+tab";
  page.field_toggle_key = "shift+ctrl+space";
  AppSettings saved = normalize_saved_settings(page, in_force);
  EXPECT_EQ(saved.field_accept_key, "Ctrl+Tab");
  EXPECT_EQ(saved.field_toggle_key, "Ctrl+Shift+Space");

  // Both the same: both fall back to the keys in force.
  page = in_force;
  page.field_accept_key = "Ctrl+Space";
  page.field_toggle_key = "Ctrl+Space";
  saved = normalize_saved_settings(page, in_force);
  EXPECT_EQ(saved.field_accept_key, "Ctrl+Enter");
  EXPECT_EQ(saved.field_toggle_key, "Ctrl+Space");

  // The accept key in force is taken by a hotkey meanwhile: the first free accept spare.
  page.paste_next_hotkey = "Ctrl+Enter";
  saved = normalize_saved_settings(page, in_force);
  EXPECT_EQ(saved.field_accept_key, "Tab");
  EXPECT_EQ(saved.field_toggle_key, "Ctrl+Space");
}

TEST(NormalizeSavedSettings, AFieldSearchHotkeySwitchedOnGetsTheDefaultChordUnlessItIsTaken) {
  AppSettings in_force = default_settings();
  in_force.field_search_mode = FieldSearchMode::Trigger;
  AppSettings page = in_force;
  page.field_search_mode = FieldSearchMode::Both;
  page.field_search_hotkey = "";
  EXPECT_EQ(normalize_saved_settings(page, in_force).field_search_hotkey, "Ctrl+Shift+Space");

  page.paste_next_hotkey = "Ctrl+Shift+Space";
  EXPECT_EQ(normalize_saved_settings(page, in_force).field_search_hotkey, "");

  // Already in a hotkey mode: an empty chord stays empty.
  in_force.field_search_mode = FieldSearchMode::Hotkey;
  page = in_force;
  page.field_search_hotkey = "";
  EXPECT_EQ(normalize_saved_settings(page, in_force).field_search_hotkey, "");
}

TEST(NormalizeSavedSettings, FieldsOwnedByOtherCommandsKeepTheRecordInForce) {
  AppSettings in_force = default_settings();
  in_force.welcome_completed = true;
  in_force.pick_bar_collapsed = true;
  in_force.browser_seen["chrome"] = BrowserSeen{"Chrome", 1700000000, "1.2", {"Default"}};
  in_force.sync_receive_folder = "C:\\Sync";
  in_force.sync_photo_folder = "C:\\Photos";
  in_force.sync_history_days = 30;
  in_force.sync_paused = true;
  in_force.sync_outside_wifi = false;
  in_force.sync_saved_only = true;
  in_force.sync_hidden_clips = false;
  AppSettings page = default_settings();
  page.theme = ThemeChoice::Dark;
  const AppSettings saved = normalize_saved_settings(page, in_force);
  EXPECT_EQ(saved.theme, ThemeChoice::Dark);
  AppSettings expected = in_force;
  expected.theme = ThemeChoice::Dark;
  EXPECT_EQ(saved, normalize_saved_settings(expected, in_force));
  EXPECT_TRUE(saved.welcome_completed);
  EXPECT_TRUE(saved.pick_bar_collapsed);
  EXPECT_EQ(saved.browser_seen, in_force.browser_seen);
  EXPECT_EQ(saved.sync_receive_folder, in_force.sync_receive_folder);
  EXPECT_EQ(saved.sync_photo_folder, in_force.sync_photo_folder);
  EXPECT_EQ(saved.sync_history_days, 30u);
  EXPECT_TRUE(saved.sync_paused);
  EXPECT_FALSE(saved.sync_outside_wifi);
  EXPECT_TRUE(saved.sync_saved_only);
  EXPECT_FALSE(saved.sync_hidden_clips);
}

TEST(NormalizeSavedSettings, AHugeSiteListIsCutToItsLimit) {
  AppSettings page = default_settings();
  for (int i = 0; i < 100000; ++i) page.excluded_sites.push_back("site" + std::to_string(i) + ".example");
  EXPECT_EQ(normalize_saved_settings(page, default_settings()).excluded_sites.size(), 500u);
}

TEST(TakeChangedSettings, OnlyTheNamedKeysComeFromThePage) {
  AppSettings in_force = default_settings();
  in_force.quick_transforms.text = TransformId::Base64Encode;  // stored by another command meanwhile
  AppSettings page = default_settings();  // the page's older view
  page.theme = ThemeChoice::Dark;
  page.max_clips = 777;
  auto taken = take_changed_settings(page, in_force, std::vector<std::string>{"theme"});
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->theme, ThemeChoice::Dark);
  EXPECT_EQ(taken->quick_transforms.text, TransformId::Base64Encode);
  EXPECT_EQ(taken->max_clips, in_force.max_clips);

  auto none = take_changed_settings(page, in_force, std::vector<std::string>{});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, in_force);

  auto unknown = take_changed_settings(page, in_force, std::vector<std::string>{"theme", "x"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown settings key `x`");
  EXPECT_FALSE(is_settings_key("winVOpensPopup")) << "read from old files only, never written";
  EXPECT_TRUE(is_settings_key("quickTransforms"));
}

}  // namespace
}  // namespace qm
