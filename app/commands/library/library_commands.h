#pragma once

// The library's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "collections" {}: every collection in list order, the icons of the programs among their places
// cached first; a collection whose name does not decrypt is left out.
CommandTask collections(Call& call);

// "collection_create" {name}: the new collection, last in the list, or null (no event) when the
// cleaned name is empty.
CommandTask collection_create(Call& call);

// "collection_rename" {id, name}: true when the collection exists and its cleaned name is not
// empty.
CommandTask collection_rename(Call& call);

// "collection_set_places" {id, places}: stores where the popup shows the collection (app and site
// targets only, each once, in canonical form); true when the collection exists.
CommandTask collection_set_places(Call& call);

// "collection_delete" {id}: true when the collection was deleted with its links; its clips stay
// saved. Tells of clips and collections both.
CommandTask collection_delete(Call& call);

// "collection_move" {id, before?}: puts the collection in front of `before` (last when none, null
// or unknown) and numbers all anew; true when the collection exists, also when `before` is itself.
CommandTask collection_move(Call& call);

// "clips_set_saved" {ids, saved}: the number of listed clips that exist, each once. Un-saving also
// takes their pin, title, trigger, quick transform, collections, assignments and form slots, and
// re-arms the typing watch. Always tells of clips, of collections too when un-saving.
CommandTask clips_set_saved(Call& call);

// "clip_set_title" {id, title?}: true when the clip exists; a title saves it, none or a blank one
// clears it and leaves the saved mark.
CommandTask clip_set_title(Call& call);

// "clip_set_collections" {id, collections}: replaces the clip's collections with those that exist;
// true when the clip exists.
CommandTask clip_set_collections(Call& call);

// "clips_file" {ids, collection}: adds the clips that exist to the collection and saves them; the
// number of them, those already in it included (0 when the collection does not exist).
CommandTask clips_file(Call& call);

// "library_counts" {}: {"total", "saved"}, saved counting pinned clips too.
CommandTask library_counts(Call& call);

// "library_sources" {saved?, collection?}: {"apps": [{name, iconId, count}], "sites": [{domain,
// count}], "written", "windowsHistory"} over the clips the filter selects.
CommandTask library_sources(Call& call);

// "clip_set_trigger" {id, trigger?, ignoreCase?}: {"status"} set, removed (a blank or absent
// trigger), tooShort, tooLong, space, notFound, or taken with "by", the list item of the clip
// holding a colliding trigger. Setting saves the clip; a change re-arms the typing watch.
CommandTask clip_set_trigger(Call& call);

// "clip_set_quick_transform" {id, transform?}: true when a saved clip's quick transform was written
// (none clears it); false for an unknown or unsaved clip and for a transform that does not take the
// clip's kind of content.
CommandTask clip_set_quick_transform(Call& call);

// "clip_write" {text, title?, collections}: stores the text as a saved, written clip through the
// capture rules, in the collections that exist (a clip already holding the text becomes it):
// {"outcome": "saved" | "masked" | "ruleMatch" | "tooLarge", "clip": its list item or null}.
CommandTask clip_write(Call& call);

// "clip_mask" {id}: true when a visible clip is now masked by the user; false for a masked or
// unknown clip.
CommandTask clip_mask(Call& call);

// "clip_unmask" {id}: "unmasked", "notMasked", "declined" or "unavailable" after asking the user,
// the prompt owned by the main window; "clip not found" for an unknown clip.
CommandTask clip_unmask(Call& call);

// "library_copy" {id}: writes the clip to the clipboard as a paste would (placeholders filled);
// true when written, then its reminders go and the pages hear "clips:changed". "clip not found".
CommandTask library_copy(Call& call);

// "clip_open_link" {id}: true when the unmasked text clip's whole text (its placeholders filled
// where they are) is one web link, handed to the system's handler; false when it holds none.
CommandTask clip_open_link(Call& call);

// "clip_reveal" {id}: true when the unmasked file clip's first file, a plain absolute path, was
// shown in its folder; false when it holds none.
CommandTask clip_reveal(Call& call);

// "clip_save_image" {id}: "saved" once the picture's PNG was written where the user chose in the
// save dialog (the main window's), "canceled", or "noImage" for a clip without a picture to save.
CommandTask clip_save_image(Call& call);

// "clip_original" {id}: the text before the clip's first edit, or null (never edited, masked,
// unknown).
CommandTask clip_original(Call& call);

}  // namespace qm::app
