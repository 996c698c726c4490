#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace qm {

// What a panic hook is told: the violated invariant and where it was noticed.
struct PanicInfo {
  std::string thread_name;   // full registered name, "<unnamed>" when none
  std::string message;       // "(no message)" when empty
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

using PanicHook = void (*)(const PanicInfo&);

// Installs the hook that records a panic before the process ends; returns the previous one.
PanicHook set_panic_hook(PanicHook hook);

// Ends the process after the hook has recorded the panic. Used for broken invariants only.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace qm

#define QM_CHECK(condition, message)         \
  do {                                       \
    if (!(condition)) [[unlikely]]           \
      ::qm::panic(message);                  \
  } while (false)
