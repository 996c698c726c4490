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

// "field_search_trigger_set" {text}: the field-search trigger set (trimmed; blank removes it) and
// applied, answered as {status} ("set", "removed", "tooShort", "tooLong", "space"), or "taken"
// with "by", the clip whose own trigger it matches in any letter case.
CommandTask field_search_trigger_set(Call& call);

// "hotkey_record_begin" {slot}, "hotkey_record_commit" {slot, text}, "hotkey_record_cancel"
// {slot}: a new chord for one of the seven hotkeys recorded while every hotkey and Win+V's hook
// keep quiet, checked against the other hotkeys and the field keys, registered, stored (the
// registration undone when storing fails) and applied: "registered", "conflict" or "invalid".
// A recording left open ends as a cancel after its time-out.
CommandResult hotkey_record_begin(Call& call);
CommandTask hotkey_record_commit(Call& call);
CommandResult hotkey_record_cancel(Call& call);

// "field_key_record_begin" {role}, "field_key_record_commit" {role, text},
// "field_key_record_cancel" {role}: the accept or toggle key recorded the same way, answered as
// {status: "saved"} or {status: "problem", problem}.
CommandResult field_key_record_begin(Call& call);
CommandTask field_key_record_commit(Call& call);
CommandResult field_key_record_cancel(Call& call);

// "privacy_rule_check" {pattern}: null when the pattern can serve as a rule, else why not
// ("lookAround", "backreference", "flag", "bracket", "repetition", "escape", "tooLarge",
// "matchesEmpty", "syntax").
CommandTask privacy_rule_check(Call& call);

// "rule_matches_existing" {rule}: the stored text clips the rule's pattern finds, now or before
// their last edit, as {history, saved, maskable}; a blank or broken pattern finds none.
// "rule_apply_existing" {rule, action, includeSaved?}: those clips masked (saved ones too) or
// deleted (saved ones only with includeSaved), as {changed, undoable, undoUntil}; "clips:changed"
// when any changed.
CommandTask rule_matches_existing(Call& call);
// The popup's transform lists, changed by the settings store's update; "settings:changed" after
// the save. "transform_pin_toggle" {id}: pins it last or unpins it (a pinned transform is never
// hidden), answering the pinned list; "transform_quick_set" {kind, id}: the kind's quick
// transform, answering {text, image, files}.
CommandTask transform_pin_toggle(Call& call);
CommandTask transform_quick_set(Call& call);
CommandTask rule_apply_existing(Call& call);

// "privacy_app_suggestions" {}: the programs to offer in the program picker, those with open
// windows first, then the clips' recent source programs, as [{name, process, iconId, open}].
CommandTask privacy_app_suggestions(Call& call);

// "history_prune_count" {maxClips, deleteAfterMinutes?}: how many stored clips the retention
// would remove at once under these limits (the clip limit held to 100..100,000, 0 minutes being no
// age limit), the policy's age included; counts only.
CommandTask history_prune_count(Call& call);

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
