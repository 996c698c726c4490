#pragma once

#include "app/commands/settings/settings_payload.h"

namespace qm::app {

class Shell;
struct AppState;

// Brings the running program in line with `record`: the popup hotkey and Win+V, the popup's
// size, the notice window, the secondary hotkeys, field search and the field keys, the main
// window's and the quick transform's hotkeys, the foreground watch that pastes pictures as files
// into folder windows, the autostart entry, website symbols, the appearance; then marks the
// settings applied and sends "settings:changed". `notify` shows a popup hotkey that cannot be
// registered as the toast "toast.hotkeyConflict". No step stops the later ones; every failure is
// logged. Any thread but the event loop's, whose window work is posted to it.
void apply_settings(Shell& shell, AppState& app, SettingsApplyRecord& apply, const AppSettings& record, bool notify);

// The same with the shell's own records; nothing when the application state is missing.
void apply_settings(Shell& shell, const AppSettings& record, bool notify);

// The start's part, once the windows exist: the view learns what the hotkey slots hold and the
// record in force is applied with `notify` on. Registers the settings application's record when
// the shell has none. (The foreground watch an apply starts is ended by the exit's stop steps,
// before the desktop goes.)
void apply_settings_at_start(Shell& shell);

}  // namespace qm::app
