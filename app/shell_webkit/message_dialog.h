#pragma once

#include <string_view>

namespace qm::app {

enum class DialogButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class DialogAnswer { kOk, kCancel, kYes, kNo };

// A modal message dialog on the screen, above every window, for a box the program shows before
// (or without) a window of its own: waits for the person's answer. A dialog closed without a
// button answers Cancel where there is one, else No, else OK. Only on the event-loop thread,
// once the toolkit runs (a WebkitShell exists).
DialogAnswer ask_on_screen(std::string_view title, std::string_view text, DialogButtons buttons, bool error);

// Closes the dialog on screen, if one waits, as if the person closed it: a quit request (SIGTERM)
// must not wait for someone to answer. Event-loop thread.
void close_dialog_on_screen();

}  // namespace qm::app
