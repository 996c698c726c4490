#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/platform_services.h"

namespace qm::app {

CommandResult open_recovered_history(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (!app->recovered_data_folder) return std::unexpected(std::string("no history was set aside in this session"));
  if (!app->platform || !app->platform->open_folder)
    return std::unexpected(std::string("no file manager can open the folder"));
  if (auto opened = app->platform->open_folder(*app->recovered_data_folder); !opened)
    return std::unexpected(platform_error_text(opened.error()));
  return json::Json(nullptr);
}

}  // namespace qm::app
