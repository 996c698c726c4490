#pragma once

#include "base/check.h"

namespace qm::app {

// The process-wide panic handler: writes "panic on thread '{name}' at {file}:{line}:{column}:
// {message}" at error level under "quillmere_lib::panic_log", flushes the log, then hands the
// panic to the handler it replaced. A thread without a registered name is "main" on the
// program's main thread and "unnamed" elsewhere.
void log_panic(const PanicInfo& info);

// Installs log_panic in front of the panic hook installed before it, and a terminate handler
// that turns anything ending in std::terminate (an exception nobody caught, a throw through
// noexcept) into a panic with the exception's text. Called first thing in main.
void install_panic_log();

}  // namespace qm::app
