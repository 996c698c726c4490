#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/exit_fallback.h"
#include "base/log.h"

namespace qm::app {

CommandResult app_quit(Call& call) {
  Shell& app = call.app();
  auto asked = app.request_exit(0);
  if (asked) return nullptr;
  log::get("quillmere_lib::dispatch").error("failed to exit: {}", asked.error());
  if (auto fallback = app.state().find<ExitFallback>(); fallback && fallback->end_process) fallback->end_process();
  return nullptr;
}

}  // namespace qm::app
