#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/appearance/theme_payload.h"
#include "core/settings/settings_values.h"

namespace qm::app {

class Shell;

// Each of the program's windows follows the appearance settings and Windows' own appearance:
// one `ThemePayload` per window, sent to its page as "theme:changed" and kept for
// `theme_current`. The records (`AppState`, `AppearanceRecord`, `WindowThemeRecord`,
// `ThemeWatch`) are found in the shell's state; a missing one counts as nothing to use.

// A theme pass over "popup", "settings", "notice" and "queue" (those the program has): the
// popup's and the main window's title bar and backdrop, then every page's payload, then the
// border colours (from build 22000 on) and the icons, posted to the event loop. `force` redoes
// the native calls the window effects would skip. Any thread.
void apply_appearance(Shell& shell, ThemeChoice theme, const AccentChoice& accent, BackdropChoice backdrop, bool force);
// The same pass with the settings in force.
void apply_appearance_from_settings(Shell& shell, bool force);

// After Windows' accent changed: every page gets a payload with the new palette and its window's
// backdrop as it was; no native window is touched. Event-loop thread.
void apply_theme_to_windows(Shell& shell);

// Builds the window's payload, keeps it and sends it; a payload that cannot be delivered is
// dropped.
void send_window_theme(Shell& shell, std::string_view label, const AccentPalette& palette, bool dark, Backdrop applied);
// "theme:changed" with the payload to that window's page only.
std::expected<void, std::string> emit_theme_changed(Shell& shell, std::string_view label, const ThemePayload& payload);

// Makes sure the watch on Windows' accent colour runs; one that cannot start is logged and tried
// again at the next call.
void watch_system_theme(Shell& shell);

}  // namespace qm::app
