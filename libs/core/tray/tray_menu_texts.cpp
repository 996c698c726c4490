#include "core/tray/tray_menu_texts.h"

#include "core/keys/hotkey_display.h"

namespace qm {

std::string_view tray_menu_id(TrayMenuItem item) { return kTrayMenuIds[static_cast<std::size_t>(item)]; }

std::optional<TrayMenuItem> tray_menu_item(std::string_view id) {
  for (std::size_t i = 0; i < kTrayMenuIds.size(); ++i)
    if (kTrayMenuIds[i] == id) return static_cast<TrayMenuItem>(i);
  return std::nullopt;
}

bool tray_menu_english(UiLanguage language) { return language == UiLanguage::En; }

std::string tray_menu_text(TrayMenuItem item, bool english, std::string_view hotkey) {
  switch (item) {
    case TrayMenuItem::Open:
      return std::string(english ? "Open popup" : "Popup öffnen") + "\t" + hotkey_display_text(hotkey, english);
    case TrayMenuItem::Library:
      return english ? "Manage clips" : "Clips verwalten";
    case TrayMenuItem::Settings:
      return english ? "Settings" : "Einstellungen";
    case TrayMenuItem::Clear:
      return english ? "Clear history" : "Verlauf leeren";
    case TrayMenuItem::Quit:
      return english ? "Exit" : "Beenden";
    case TrayMenuItem::Update:
      break;
  }
  return {};
}

}  // namespace qm
