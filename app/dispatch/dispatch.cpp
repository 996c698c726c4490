#include "app/dispatch/dispatch.h"

#include "runtime/runtime.h"

namespace qm::app {

bool dispatch_command(Invoke&& invoke, const CommandTable& table, const RuntimeSource& runtime) {
  const CommandEntry* entry = table.find(invoke.command);
  if (!entry || !entry->handler) {
    std::move(invoke.resolver).release();
    return false;
  }
  entry->handler(std::move(invoke), runtime);
  return true;
}

bool invoke_handler(Invoke invoke) {
  static const RuntimeSource shared = []() -> runtime::Runtime& { return runtime::Runtime::shared(); };
  return dispatch_command(std::move(invoke), program_command_table(), shared);
}

}  // namespace qm::app
