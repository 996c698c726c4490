#pragma once

#include "app/dispatch/handlers.h"
#include "app/windows/popup/popup_seams.h"

namespace qm::app {

// The popup hides while the program hands the foreground to the main window, so that the popup's
// loss of the focus is the program's own doing; the main window then shows on the event loop.
CommandResult show_main_window_from_popup(Call& call, MainWindowRequest request);

}  // namespace qm::app
