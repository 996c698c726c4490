#include <nlohmann/json.hpp>

#include "app/commands/browser/browser_commands.h"
#include "app/dispatch/call.h"
#include "app/state/app_state.h"
#include "base/platform_error.h"
#include "core/clipboard/clip_platform.h"
#include "runtime/task.h"

namespace qm::app {

// The report stays out of the system's clipboard history and the cloud clipboard, and the
// capture takes the write as the program's own.
CommandTask browser_copy_report(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto run = [&]() -> std::expected<void, std::string> {
    const auto& clipboard = state->platform ? state->platform->clipboard : nullptr;
    if (!clipboard) return std::unexpected(platform_error_text(PlatformError::unsupported("the clipboard")));
    auto written = clipboard->write_clipboard_text(std::move(text), OptOutMode::HistoryAndCloud);
    if (!written) return std::unexpected(platform_error_text(written.error()));
    return {};
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_TRY(std::move(done));
  co_return nullptr;
}

}  // namespace qm::app
