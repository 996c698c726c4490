#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <cstdint>

#include "app/configuration/window_definition.h"
#include "app/shell/shell.h"
#include "app/tray/tray_port.h"

namespace qm::app {

class Shell;

// The shell the program runs in, with windows or without, seen through what the entry needs.
struct ProgramShell {
  Shell* shell = nullptr;
  // Runs the job on the event-loop thread soon; any thread.
  std::function<std::expected<void, std::string>(std::function<void()>)> post;
  // Runs the event loop until quit; the exit code.
  std::function<int()> run;
  // Creates the configured windows, hidden.
  std::function<std::expected<void, std::string>()> create_windows;
  // Whether a compositing manager draws the display; unset without windows.
  std::function<bool()> compositing;
  // The desktop's message box on the real screen (MessageBoxW's text, caption, type and answer;
  // 0 when it cannot show it); unset without windows.
  std::function<int(std::string_view text, std::string_view caption, std::uint32_t type)> message_box_on_screen;
  // The definitions of the shell's windows, which become the program's windows on the desktop;
  // none for a shell without windows. (Named by the shell's maker: the program itself does not
  // link the configuration the window shell's module carries.)
  std::span<const WindowDefinition> windows;
  // The shell's tray over the given drawing of the mark in two colours at a size in pixels;
  // unset for a shell without a tray.
  std::function<TrayPort(std::function<WindowIcon(const IconColours&, std::uint32_t size)> draw_mark)> tray;
  std::shared_ptr<void> owner;  // keeps the shell and what it stands on
};

// Makes the window shell where a display is available; none when it cannot start, and the
// program then runs with the headless shell.
using WindowShellFactory = std::function<std::optional<ProgramShell>()>;

// The desktop program from its command line (the arguments after the program name) to its exit
// code: the uninstall road, or the guarded start, the set-up step, the event loop and the exit
// path. Ends the process itself only where a second start gives way to the first.
int run_program(std::span<const char* const> arguments, const WindowShellFactory& windows);

}  // namespace qm::app
