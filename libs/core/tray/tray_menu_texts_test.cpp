#include "core/tray/tray_menu_texts.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TrayMenuTexts, EachItemSpeaksTheMenusLanguageAndOpenCarriesTheHotkeyAfterATab) {
  const struct {
    TrayMenuItem item;
    const char* english;
    const char* german;
  } cases[] = {{TrayMenuItem::Open, "Open popup\tCtrl+Shift+V", "Popup öffnen\tStrg+Umschalt+V"},
               {TrayMenuItem::Library, "Manage clips", "Clips verwalten"},
               {TrayMenuItem::Settings, "Settings", "Einstellungen"},
               {TrayMenuItem::Clear, "Clear history", "Verlauf leeren"},
               {TrayMenuItem::Quit, "Exit", "Beenden"},
               {TrayMenuItem::Update, "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(tray_menu_text(c.item, true, "Ctrl+Shift+V"), c.english);
    EXPECT_EQ(tray_menu_text(c.item, false, "Ctrl+Shift+V"), c.german);
  }
}

TEST(TrayMenuTexts, OnlyEnglishIsEnglishAndIdsGoBothWays) {
  EXPECT_TRUE(tray_menu_english(UiLanguage::En));
  EXPECT_FALSE(tray_menu_english(UiLanguage::De));
  for (std::string_view id : kTrayMenuIds) {
    auto item = tray_menu_item(id);
    ASSERT_TRUE(item) << id;
    EXPECT_EQ(tray_menu_id(*item), id);
  }
  EXPECT_EQ(tray_menu_item("Open"), std::nullopt);
  EXPECT_EQ(tray_menu_item(""), std::nullopt);
}

}  // namespace
}  // namespace qm
