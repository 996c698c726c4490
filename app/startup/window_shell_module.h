#pragma once

#include <optional>

#include "app/shell/shell.h"
#include "app/startup/program.h"

namespace qm::app {

// The window shell's module beside the program, and the function it offers: the shell over the
// embedded front end with the given page-call handler, or none when it cannot start (logged).
inline constexpr const char* kWindowShellModule = "quillmere-window-shell.so";
inline constexpr const char* kWindowShellEntry = "quillmere_window_shell";
using WindowShellEntry = void(const InvokeHandler* invoke, std::optional<ProgramShell>* out);

}  // namespace qm::app
