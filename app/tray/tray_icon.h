#pragma once

#include <optional>
#include <string_view>

#include "app/tray/tray_record.h"

namespace qm::app {

inline constexpr std::string_view kTrayIconId = "main";
inline constexpr std::string_view kTrayTooltip = "Quillmere";
// A release within this long after a double click belongs to it.
inline constexpr std::chrono::seconds kTrayDoubleClickQuiet{2};

// The menu for the settings: open, library, settings, clear, a separator, quit (the update
// entry comes in later, at its index).
std::vector<TrayMenuEntry> tray_menu_entries(const AppSettings& settings);

// Builds the icon, shows its image in the accent and records its area. A tray that is not there
// yet is no failure: the icon comes in with the tray, and the run goes on without it meanwhile.
// Fails only when the icon cannot be built at all (no program icon: a text naming "icon").
std::expected<void, std::string> setup_tray(TrayRecord& tray, std::optional<IconColours> colours);

// Sets the image unless it is the one set last; a failure is logged and the next call tries
// again.
void show_tray_icon(TrayRecord& tray, std::optional<IconColours> colours);

// Asks the icon for its rectangle and keeps it as the tray area; true when the area changed (then
// the popup and key capture learn it).
bool record_tray_area(TrayRecord& tray);
// The same with a rectangle an event carried.
bool record_tray_area(TrayRecord& tray, const std::optional<TrayIconRect>& rect);

// The icon's events: a left click toggles the popup at the icon, once for a double click.
void on_tray_icon_event(TrayRecord& tray, const TrayIconEvent& event);
// The menu's choices by id; an unknown id does nothing.
void on_tray_menu(TrayRecord& tray, std::string_view id);
// The settings listener: the texts in the language, "Open popup" with the hotkey, the update
// entry for the status.
void refresh_tray_menu(TrayRecord& tray, const AppSettings& settings);
// The update entry for a status: in the menu at its index while the status gives it a text.
void refresh_tray_update_entry(TrayRecord& tray, const UpdateStatus& status, bool english);
// The icon came into a tray after the build.
void on_tray_shown(TrayRecord& tray);
// The tray went: no area until the icon is shown again.
void on_tray_hidden(TrayRecord& tray);

}  // namespace qm::app
