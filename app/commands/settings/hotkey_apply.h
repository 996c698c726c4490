#pragma once

#include "app/commands/settings/settings_payload.h"

namespace qm::app {

class Shell;
struct AppState;

// What bringing the hotkeys in line with a record works on: the shell (toasts, key capture's
// record), the shared state (the slots, Win+V's hook and Explorer's switch) and the settings
// application's record (recordings, the Win+V state).
struct HotkeyApply {
  Shell& shell;
  const AppState& app;
  SettingsApplyRecord& apply;
};

// The popup hotkey: its slot bound to the chord and Win+V handed back, or Win+V taken over when
// the chord is Win+V, does not parse or cannot be registered (then, with `notify`, the toast
// "toast.hotkeyConflict"). The caller checks that no recording runs.
void apply_popup_hotkey(const HotkeyApply& to, const AppSettings& record, bool notify);
// Explorer told to leave Win+V alone; Win+V registered by its slot, else caught by the hook.
void take_over_win_v(const HotkeyApply& to);
// The Win+V slot cleared, the hook off, and Win+V given back to Explorer.
void hand_back_win_v(const HotkeyApply& to);

// One of the secondary hotkeys (PasteNext, CopyToQueue, CutToQueue, ClipboardQuick) bound to its
// setting, or cleared when it does not parse; nothing while a recording runs.
void apply_hotkey_slot(const HotkeyApply& to, HotkeySlotId kind, const AppSettings& record);
// The main window's hotkey, cleared silently when empty. The caller checks the recordings.
void apply_open_main_hotkey(const HotkeyApply& to, const AppSettings& record);
// The field-search hotkey, bound only in the hotkey modes and while triggers are allowed;
// nothing while a recording runs.
void apply_field_search_hotkey(const HotkeyApply& to, const AppSettings& record);
// Every bound chord, suspended ones too, handed to key capture in the slots' order, so that the
// program's own hotkeys pass while keys are captured.
void share_hotkey_chords(const HotkeyApply& to);

// What each slot holds with the system, for the view's conflicts: set once the slots exist.
SettingsApplyRecord::RegisteredBinding registered_bindings(const AppState& app);

}  // namespace qm::app
