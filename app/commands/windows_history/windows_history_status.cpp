#include "app/commands/windows_history/windows_history_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/capture/system_history_import.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask windows_history_status(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // `state` keeps the application state alive until the blocking part has finished.
  const PlatformServices& services = *state->platform;
  auto run = [&] {
    const bool enabled = services.clipboard_history_switch->clipboard_history_state().enabled;
    return windows_history_status_task(*services.system_history, enabled);
  };
  QM_CO_ASSIGN_OR_RETURN(const HistoryStatus status, co_await runtime::blocking(call.runtime(), run), task_failure);
  json::Json answer = json::Json::object();
  answer["enabled"] = status.enabled;
  answer["count"] = status.count ? json::Json(*status.count) : json::Json(nullptr);
  co_return answer;
}

}  // namespace qm::app
