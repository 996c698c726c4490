#pragma once

// The form commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "forms" {}: every form in list order, the icons of the programs among their places cached
// first; or the store's error text.
CommandTask forms(Call& call);

// "form_create" {name}: the new form, last in the list, or null (no event) when the cleaned name
// is empty.
CommandTask form_create(Call& call);

// "form_rename" {id, name}: true when the form's name changed; false for an empty cleaned name or
// an unknown form.
CommandTask form_rename(Call& call);

// "form_delete" {id}: true when the form was deleted with its slots; its clips stay as they are.
CommandTask form_delete(Call& call);

// "form_move" {id, before?}: puts the form in front of `before` (last when none, null or
// unknown) and numbers all forms anew; true when the form exists, also when `before` is itself.
CommandTask form_move(Call& call);

// "form_clips" {id}: one entry {"position", "id", "clip"} per slot of the form, counted from 1;
// an empty slot, or one whose clip cannot be read, has a null clip. No such form: [].
CommandTask form_clips(Call& call);

// "form_add_fields" {id, clips}: appends the clips that exist and are not in the form yet, making
// them saved; answers how many. Clips changed as well when any was added.
CommandTask form_add_fields(Call& call);

// "form_set_fields" {id, expected, fields}: replaces the form's slots with `fields` only while the
// stored ones still equal `expected`; answers {"applied", "form"} with the form as it now stands,
// or null when no form has the id. Only an applied change tells the windows.
CommandTask form_set_fields(Call& call);

// "form_queue" {id}: puts the form's clips at the front of the paste queue as one batch, in field
// order and each once, replacing an earlier form's batch; answers {"kind": "queued", "items": the
// whole queue, "replaced": the earlier form's entries taken out} or, with nothing queued,
// {"kind": "missing", "field": the first field without a clip that exists}.
CommandTask form_queue(Call& call);


// "form_set_places" {id, places}: stores where the form is offered (app and site targets only,
// each once, in canonical form); true when the form exists. Offering it anywhere is refused while
// group policy disables assignments; clearing its places never is.
CommandTask form_set_places(Call& call);

}  // namespace qm::app
