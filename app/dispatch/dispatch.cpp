#include "app/dispatch/dispatch.h"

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

}  // namespace qm::app
