#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/apply_settings.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/settings/settings_store.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask win_v_restart_explorer(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  Shell& shell = call.app();
  auto run = [&]() -> CommandResult {
    auto* shortcuts = app->platform ? app->platform->shell_shortcuts.get() : nullptr;
    if (!shortcuts) return std::unexpected(std::string("Explorer cannot be reached on this system"));
    if (auto restarted = shortcuts->restart_explorer(); !restarted)
      return std::unexpected(platform_error_text(restarted.error()));
    // Explorer has seen whatever the program told it: nothing waits for a restart any more.
    apply->change_win_v([](WinVState& w) {
      w.explorer_restarted = true;
      w.hand_back_needs_restart = false;
      w.taken_unseen = false;
    });
    // Read and applied as one save, so a save that stores meanwhile is not undone by an older record.
    std::lock_guard one_save(apply->save_mutex);
    apply_settings(shell, *app, *apply, app->settings ? app->settings->current_settings() : default_settings(), false);
    return settings_payload_json(build_settings_payload(*app, apply.get()));
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
