#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/shell/shell.h"
#include "app/tray/tray_port.h"

namespace qm::app {

struct AppState;

// The mark in two colours as window-icon pixels, `size` x `size`.
WindowIcon draw_tray_mark(const IconColours& colours, std::uint32_t size);
using DrawTrayMark = std::function<WindowIcon(const IconColours&, std::uint32_t size)>;

// The tray at start: its record over the shell's tray (none for a shell without one: the run
// goes on without a tray and says so), the icon in the saved accent, the popup, the main window,
// key capture and the exit behind its menu and clicks, and the settings listener that relabels
// it. Fails only when the icon cannot be built at all.
std::expected<void, std::string> install_tray(Shell& shell, AppState& state,
                                              const std::function<TrayPort(DrawTrayMark)>& make_port,
                                              std::function<void(bool settings)> show_main_window);

}  // namespace qm::app
