#pragma once

// The window commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/handlers.h"

namespace qm::app {

// "app_quit" {}: asks the shell to end the event loop with exit code 0, after which the exit path
// runs; null. When the shell cannot take the request, logs "failed to exit: {}" and takes the
// exit path at once, ending the process with exit code 0.
CommandResult app_quit(Call& call);

// "theme_current" {}: the theme of the calling window, as last sent to it, or built from the
// settings and Windows' appearance when none was sent yet.
CommandResult theme_current(Call& call);

// The title bar's buttons, each {label}: null, also for a label with no window. Minimising and
// maximising fail with the window system's text; the system menu's failures are ignored.
CommandResult window_minimize(Call& call);
// Maximises the window, or restores it when it is maximised.
CommandResult window_toggle_maximize(Call& call);
// The system menu at the pointer, its entries as the window stands; the choice goes to the window.
CommandResult window_system_menu(Call& call);
// "settings" hides the main window (which ends a pending welcome); any other label hides the
// popup as its own close does, the focus going back where it was.
CommandResult window_close(Call& call);

// "main_view_ready" {showing}: the main window's page painted that showing; null.
CommandResult main_view_ready(Call& call);

// "notice_ready" {}: the notice page listens; the toast that waited is shown, and reminders may
// be delivered from now on. null.
CommandResult notice_ready(Call& call);
// "notice_hover" {hovered}: while the pointer rests on a toast, its timer does not hide it. null.
CommandResult notice_hover(Call& call);
// "notice_dismiss" {}: the notice on screen ends (jobs for it do nothing); the window shows its
// standing state: the pick's bar, else a waiting reminder card, else it hides. null.
CommandResult notice_dismiss(Call& call);

// "welcome_pending" {}: whether this run shows the welcome page.
CommandResult welcome_pending(Call& call);
// "welcome_finish" {takeOverFailed?}: the main window hides, recording the welcome as finished;
// when it was pending, the popup opens beside the main window's monitor and then, for an import
// the page could not finish, its toast ("disabled", "denied", anything else). null.
CommandResult welcome_finish(Call& call);

// The queue window's commands. "queue_window_ready" {}: the queue page has loaded; its rows are
// rebuilt, it starts faded out, and the answer is its data ("queue-window:data"'s payload).
CommandResult queue_window_ready(Call& call);
// "queue_window_pin" {pinned}: a change is told to the popup ("queue-window:pinned"); null.
CommandResult queue_window_pin(Call& call);
// "queue_window_pinned" {}: whether the window is pinned.
CommandResult queue_window_pinned(Call& call);
// "queue_window_mark" {entry}: the entry that has the popup's keyboard (null: none); null.
CommandResult queue_window_mark(Call& call);
// "queue_window_ask" {open}: the popup asks for the window although the queue is empty; null.
CommandResult queue_window_ask(Call& call);
// "queue_window_collapse" {collapsed}: the popup collapsed its own queue part; null.
CommandResult queue_window_collapse(Call& call);
// "queue_window_reset" {}: the place the window was dragged to is forgotten; null.
CommandResult queue_window_reset(Call& call);
// "queue_window_drag_start" {}: the user drags the window by its card (while placing, the
// placing engine's drag, whose failure is the answer); a second start while one runs does
// nothing. null.
CommandResult queue_window_drag_start(Call& call);
// "queue_placing_list" {open}: while placing, the list of places opens over the popup or closes
// back to the card; nothing outside positioning mode. null.
CommandResult queue_placing_list(Call& call);

}  // namespace qm::app
