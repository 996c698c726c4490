#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/settings_values.h"

namespace qm {

// The tray menu's items, by the ids the menu handler receives. The update entry has no text of
// its own: the update status gives it one.
enum class TrayMenuItem : std::uint8_t { Open, Library, Settings, Update, Clear, Quit };
inline constexpr std::array<std::string_view, 6> kTrayMenuIds = {"open", "library", "settings", "update", "clear", "quit"};
// The five items that always stand in the menu, top to bottom (the separator before "quit").
inline constexpr std::array<TrayMenuItem, 5> kTrayFixedItems = {TrayMenuItem::Open, TrayMenuItem::Library,
                                                                TrayMenuItem::Settings, TrayMenuItem::Clear,
                                                                TrayMenuItem::Quit};
// Where the update entry goes while it has a text: right after "Settings".
inline constexpr std::size_t kTrayUpdateIndex = 3;

std::string_view tray_menu_id(TrayMenuItem item);
// The item of a menu id; none for an id the menu does not have.
std::optional<TrayMenuItem> tray_menu_item(std::string_view id);

// The menu speaks English for "en" and German otherwise.
bool tray_menu_english(UiLanguage language);

// An item's text: "Open popup" carries a tab and the popup hotkey in the menu's language, so that
// the menu shows the chord right-aligned. The update entry's text is empty here.
std::string tray_menu_text(TrayMenuItem item, bool english, std::string_view hotkey);

}  // namespace qm
