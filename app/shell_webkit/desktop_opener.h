#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GAppLaunchContext GAppLaunchContext;

namespace qm::app {

// The launch context of every program the windows start: this process's environment without what
// it set for its own toolkit (set_toolkit_environment). The caller unrefs it.
GAppLaunchContext* outside_launch_context();

// Hands `uri` to the desktop's default handler for its scheme or type, as one value (no command
// line is made of it); the handler's error text when none takes it. Any thread.
std::expected<void, std::string> launch_default_handler(std::string_view uri);

// The toolkit's file chooser for saving, modal over `parent` (none: unowned), as the dialog asks:
// its title, one filter, the proposed name, the overwrite question, local files only. The chosen
// path with the default extension added to a name without one; none when closed without a file.
// Event-loop thread; runs the loop until the dialog closes.
std::optional<std::filesystem::path> run_save_file_chooser(GtkWindow* parent, const SaveFileDialog& dialog);

}  // namespace qm::app
