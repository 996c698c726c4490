#pragma once

// The settings commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"
#include "app/dispatch/handlers.h"

namespace qm::platform {
class ClipboardHistorySwitch;
}

namespace qm::app {

// "get_settings" {}: the settings view the pages show, built afresh.
CommandResult get_settings(Call& call);

// "monitor_list" {}: the monitors as [{id, name, internal, primary, bounds: {x, y, width, height}}],
// left to right, then top to bottom. A failed job answers its description alone.
CommandTask monitor_list(Call& call);

// "pick_screen_colour" {}: the colour the user picks off the screen as "#RRGGBB", null when the
// pick ends without one; "a pick is open already" while another runs.
CommandTask pick_screen_colour(Call& call);

// "feedback_details" {}: {version, os} for the feedback link, the os as "Windows 11 (22631)".
CommandResult feedback_details(Call& call);

// "save_settings" {settings, changed?}: the record saved, applied and answered as the settings
// view. With `changed` (settings keys), only those keys come from `settings`; an unknown key is
// the argument error.
CommandTask save_settings(Call& call);

// "open_recovered_history" {}: the folder this start moved unreadable history into, opened in the
// file manager; "no history was set aside in this session" without one.
CommandResult open_recovered_history(Call& call);

// "clipboard_history_state" {}, "clipboard_history_set" {enabled},
// "clipboard_history_takeover_off" {}: the system's clipboard history as {enabled, managed,
// cloud}, after switching it as the user chose (refused while a policy sets it), or off for the
// takeover of Win+V (remembering that the program did so).
CommandResult clipboard_history_state(Call& call);
CommandResult clipboard_history_set(Call& call);
CommandResult clipboard_history_takeover_off(Call& call);
// The switch of the run, or the error that there is none; the state as the three answer it.
std::expected<const platform::ClipboardHistorySwitch*, std::string> clipboard_history_switch(Call& call);
json::Json clipboard_history_state_json(const platform::ClipboardHistorySwitch& history);

// "win_v_restart_explorer" {}: Explorer restarted so that the takeover or hand-back of Win+V
// takes effect now, the settings applied again, and the settings view answered.
CommandTask win_v_restart_explorer(Call& call);

}  // namespace qm::app
