#pragma once

#include <optional>

#include "app/appearance/appearance_record.h"
#include "core/appearance/theme_readers.h"
#include "core/settings/app_settings.h"

namespace qm::app {

class Shell;

// The mark's colours for the saved accent; none when its palette is the product's own, whose
// windows keep the program's icon.
std::optional<IconColours> theme_colors(const AccentChoice& accent, const ThemeReaders& windows);

// The icons of "popup", "settings", "notice" and "queue" (those the program has); a failure is
// logged and the other windows are still done.
void apply_window_icon(Shell& shell, std::optional<IconColours> colours);
// One window's icons, as `apply_window_icon` does them.
void apply_one_window_icon(Shell& shell, std::string_view label, std::optional<IconColours> colours);
// The windows' and the tray's icons in the saved accent. Event-loop thread.
void apply_theme_icons(Shell& shell);
// Posts `apply_theme_icons` to the event loop.
void schedule_theme_icons(Shell& shell);

}  // namespace qm::app
