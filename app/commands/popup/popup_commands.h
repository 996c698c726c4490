#pragma once

// The popup's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "query_clips" {query, textLimit}: one page of clips as list items, or the store's error text.
CommandTask query_clips(Call& call);

// The popup's window and keyboard.
// "popup_close" {restoreFocus}: hides the popup (a sticky one only hands the keys back).
CommandResult popup_close(Call& call);
// "popup_shown" {frameAfterMs}: the page painted its first frame; logs the pending open timing.
CommandTask popup_shown(Call& call);
// "open_settings" {section?, intent?} and "open_main": the popup hides and the main window shows
// the settings (on that page) or the library.
CommandResult open_settings(Call& call);
CommandResult open_main(Call& call);
// "popup_set_sticky" {sticky}: sticky mode on or off; "popup:sticky" tells the popup.
CommandResult popup_set_sticky(Call& call);
// "popup_pointer_down": a press of the pointer in the popup.
CommandResult popup_pointer_down(Call& call);
// "popup_edit_begin": the edit card takes the real keyboard; true when the popup is then in front.
// "popup_edit_end": it gives the keyboard back.
CommandResult popup_edit_begin(Call& call);
CommandResult popup_edit_end(Call& call);
// "popup_clip_unmask" {id}: unmasks a clip once the user consents; "unmasked", "declined",
// "unavailable" or "notMasked", with a toast.
CommandTask popup_clip_unmask(Call& call);

// Positioning mode, in which the user places the popup and the queue window. Each answers null
// unless it says otherwise, or its failure's text.
// "popup_begin_placing": the mode opens (only the popup comes forward when it is open);
// "popup_cancel_placing": it ends, nothing saved.
CommandResult popup_begin_placing(Call& call);
CommandResult popup_cancel_placing(Call& call);
// "popup_placing_state": the placing state the page shows; "popup_placing_size": the popup's
// size in DIP ({width, height}), in or outside the mode.
CommandResult popup_placing_state(Call& call);
CommandResult popup_placing_size(Call& call);
// "popup_placing_resize" {widthBy, heightBy}: one step of the keyboard's resize, the size taken.
CommandResult popup_placing_resize(Call& call);
// "popup_start_resize" {direction} and "popup_start_drag": the pointer resizes or moves the popup
// (outside the mode the system's own move of the window).
CommandResult popup_start_resize(Call& call);
CommandResult popup_start_drag(Call& call);
// "popup_placing_choose" {placement, fallback?}: the popup's mode and tile;
// "popup_placing_anchor" {window, placement}: the own-placed queue window's tile;
// "popup_placing_monitor" {window, monitor, fixedMonitor?}: either part's monitor;
// "popup_placing_reset" {window}: either part as a first run places it.
CommandResult popup_placing_choose(Call& call);
CommandResult popup_placing_anchor(Call& call);
CommandResult popup_placing_monitor(Call& call);
CommandResult popup_placing_reset(Call& call);
// "popup_placing_queue_at_popup" {atPopup}: the queue window goes with the popup or stands on
// its own; "popup_placing_queue_place" {place?}: its spot beside the popup.
CommandResult popup_placing_queue_at_popup(Call& call);
CommandResult popup_placing_queue_place(Call& call);
// "popup_save_position": the mode ends and its places are saved into the settings; the settings
// payload after the save.
CommandTask popup_save_position(Call& call);

// "popup_state": the counts, the settings the page reads, the source chips, the queue and the
// clip on the clipboard, in one answer.
CommandTask popup_state(Call& call);
// "toggle_pin" {id}: the clip's new pinned mark (pinning saves it); "finish_own_rules_review":
// the clips kept without the user's own privacy rules are no longer offered for review. Both send
// "clips:changed".
CommandTask toggle_pin(Call& call);
CommandTask finish_own_rules_review(Call& call);

// "clip_thumbnails" {ids}: PNG data URLs of at most 192 x 108 for the picture and file clips
// among them, under the ids as written; cached for the run, failures too.
CommandTask clip_thumbnails(Call& call);

// Deleting with undo. "delete_clip" {id}: {undoable, undoUntil}; "delete_clips" {ids} and
// "clear_history_undoable" (every clip neither saved nor pinned): {deleted, failed, undoable,
// undoUntil}; "undo_delete": the batch back while it is open, {restored, failed}. Each sends
// "clips:changed" when it changed the history ("forms:changed" too after an undo).
CommandTask delete_clip(Call& call);
CommandTask delete_clips(Call& call);
CommandTask clear_history_undoable(Call& call);
CommandTask undo_delete(Call& call);

// Editing a text clip. "clip_for_edit" {id}: {text, original} (original null when never edited);
// "save_clip_text" {id, text}: the text judged by the capture rules and stored, "saved",
// "masked", "unchanged", "ruleMatch" or "tooLarge"; a text another clip holds folds that clip in.
CommandTask clip_for_edit(Call& call);
CommandTask save_clip_text(Call& call);

// Transforms. "transform_list": the catalogue; "transform_preview" {transform, clipId}: what it
// makes of the clip; "transform_text" {transform, text}: of a text being edited;
// "transform_fits" {clipId}: how each suits a text clip; "transform_to_new_clip" {transform,
// text | clipId}: the result kept as a new clip, {outcome, clipId, error}.
CommandResult transform_list(Call& call);
CommandTask transform_preview(Call& call);
CommandTask transform_text(Call& call);
CommandTask transform_fits(Call& call);
CommandTask transform_to_new_clip(Call& call);

// The picture a transform makes of a clip (or of nothing), kept as the program's own clip and
// then copied: "copy_transformed_image" {transform, clipId, anchor?}, true when the clipboard was
// written; or pasted: "paste_transformed_image" {transform, clipId}, the paste's outcome.
CommandTask copy_transformed_image(Call& call);
CommandTask paste_transformed_image(Call& call);

// The paste queue; each answers the queue view, and the queue's own listener sends
// "queue:changed". "queue_add" {id}; "queue_add_many" {ids}: how many were appended;
// "queue_remove" {entry, pasted?}; "queue_move" {entry, direction}; "queue_move_to" {entry,
// position}; "queue_clear"; "queue_put_back" {token}: the last recorded paste-next back at the front.
CommandResult queue_add(Call& call);
CommandTask queue_add_many(Call& call);
CommandResult queue_remove(Call& call);
CommandResult queue_move(Call& call);
CommandResult queue_move_to(Call& call);
CommandResult queue_clear(Call& call);
CommandResult queue_put_back(Call& call);
// "paste_next": the queue's front entry into the remembered target; "pasted",
// "clipboardSetOnly" or "failed".
CommandTask paste_next(Call& call);

// "app_icons" {}: every program icon the cache holds, by icon key, as PNG data URLs.
CommandTask app_icons(Call& call);

// "site_icons" {domains}: the kept website symbols of the domains, as data URLs by domain; the
// missing and old ones are queued for fetching. "site_icons_kept" {domains}: the same, fetching
// nothing.
CommandTask site_icons(Call& call);
CommandTask site_icons_kept(Call& call);

// Pasting into the program the popup opened over.
// "paste_clip" {id, plain?}: the stored clip, as stored or as plain text; "paste_text" {text,
// sourceClipId?}: a ready text. Each answers "pasted", "clipboardSetOnly" or "failed".
CommandTask paste_clip(Call& call);
CommandTask paste_text(Call& call);
// Copying without pasting: "copy_clip" {id, anchor?} and "copy_text" {text, sourceClipId?,
// anchor?}; true when the clipboard was written. The copy notice shows on the anchor's row.
CommandTask copy_clip(Call& call);
CommandTask copy_text(Call& call);

// "form_paste" {id}: queues the form as form_queue does and pastes its first field into the
// program the popup was opened over: "pasted", "clipboardSetOnly" or "failed" (also for a form
// with a missing field, shown as "toast.formMissing" with its position, the queue untouched).
CommandTask form_paste(Call& call);

}  // namespace qm::app
