#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask notice_announce(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const std::optional<std::uint64_t> window = call.app().window_handle("notice");
  auto work = [state, window, text] {
    return window && state->platform && state->platform->announce_for_window &&
           state->platform->announce_for_window(*window, text);
  };
  QM_CO_ASSIGN_OR_RETURN(const bool said, co_await runtime::blocking(call.runtime(), work), task_failure);
  co_return said;
}

}  // namespace qm::app
