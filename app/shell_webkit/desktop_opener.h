#pragma once

#include <chrono>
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

// Asks the file manager on the session bus to show the file `file_uri` names selected in its folder
// (the desktop's org.freedesktop.FileManager1 interface), the URI handed over as one value; the
// bus's error text when no file manager answers within `wait`. Any thread: it speaks over a
// connection of its own.
std::expected<void, std::string> show_items_in_file_manager(std::string_view file_uri, std::chrono::milliseconds wait);

// The toolkit's file chooser for saving, modal over `parent` (none: unowned), as the dialog asks:
// its title, one filter, the proposed name, the overwrite question, local files only. The chosen
// path with the default extension added to a name without one; none when closed without a file.
// Event-loop thread; runs the loop until the dialog closes.
std::optional<std::filesystem::path> run_save_file_chooser(GtkWindow* parent, const SaveFileDialog& dialog);
// The open dialog alike: an existing local file, or none.
std::optional<std::filesystem::path> run_open_file_chooser(GtkWindow* parent, const OpenFileDialog& dialog);
// The chooser in folder mode: an existing local folder, or none. The toolkit's folder mode
// already picks only existing file-system folders, so the option bits ask nothing more of it.
std::optional<std::filesystem::path> run_folder_chooser(GtkWindow* parent, const FolderDialog& dialog);

}  // namespace qm::app
