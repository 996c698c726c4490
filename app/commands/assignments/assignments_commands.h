#pragma once

// The commands of the assignments, each with its source in this folder named for it and its
// entry in the catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "assignment_suggestions": {"openSites", "apps", "sites"}, what the assign dialog offers: the
// sites shown in browser windows now, the programs with a window and those clips came from
// lately, and the sites clips came from, most clips first; the store's error text on failure.
CommandTask assignment_suggestions(Call& call);

// "installed_apps": the installed programs that are not among the suggested ones, as app entries;
// the list is made once per run by the first call.
CommandTask installed_apps(Call& call);

// "default_browser": {"name", "iconId"} of the program that opens web links, or null.
CommandTask default_browser(Call& call);

// "clip_set_assignments" {"id", "assignments"}: replaces the clip's whole list, programs completed
// with their files' paths and fields with the data of the clip's own assignment, of one removed
// lately or of the pick just made; true when stored, false for no such clip or a pick not
// available; "clips:changed" when stored.
CommandTask clip_set_assignments(Call& call);

// "library_places": {"assigned", "suggested"}, the places with assignments with their fields and
// counts, and the sources of saved clips that have none.
CommandTask library_places(Call& call);

// "place_assign" {"key", "ids"}: assigns the saved clips of the source (all, or those listed) to
// its place; the ids newly assigned, newest clip first; "clips:changed" when any.
CommandTask place_assign(Call& call);

// "place_unassign" {"key", "ids"}: removes the listed clips' assignments to exactly that key; how
// many; "clips:changed" when any.
CommandTask place_unassign(Call& call);

// "popup_assigned": the section of what belongs to the place the open popup was opened over
// (its assigned clips, reminded and due first, its forms and collections), or null; the store's
// error text on failure.
CommandTask popup_assigned(Call& call);

// "popup_assign_here" {id, opening} / "popup_unassign_here" {id, opening}: assigns the clip to
// the place of that opening, or removes its assignments that apply there; "popup_undo_here"
// {token} takes the last of them back while its 12 s last. Each answers {"outcome", "names",
// "savedNow", "undo", "here"}; "clips:changed" after a change.
CommandTask popup_assign_here(Call& call);
CommandTask popup_unassign_here(Call& call);
CommandTask popup_undo_here(Call& call);

}  // namespace qm::app
