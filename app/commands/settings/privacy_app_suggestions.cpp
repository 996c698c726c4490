#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/view_rows.h"
#include "platform/foreground/foreground_apps.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::uint64_t kHistoryPrograms = 30;

}  // namespace

CommandTask privacy_app_suggestions(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (!app->store) co_return std::unexpected(std::string("the history is not open"));
  auto run = [&]() -> CommandResult {
    std::vector<OpenProgram> open;
    std::vector<std::optional<std::string>> open_paths;
    if (app->platform && app->platform->foreground_apps) {
      for (const auto& window : app->platform->foreground_apps->list_app_windows()) {
        open.push_back({window.app.display_name.value_or(window.app.name), window.app.name});
        open_paths.push_back(window.app.path);
      }
    }
    QM_ASSIGN_OR_RETURN(const std::vector<RecentSourceApp> recent, app->store->recent_source_apps(kHistoryPrograms),
                        [](const StoreError& e) { return e.text(); });
    // Each program's icon is cached before the page asks for it by the entry's icon id.
    if (app->app_icon_for_process) {
      for (std::size_t i = 0; i < open.size(); ++i) app->app_icon_for_process(open[i].display_name, open_paths[i]);
      for (const RecentSourceApp& r : recent) app->app_icon_for_process(r.name, r.exe);
    }
    return serialize_app_entries(view_rows(open, recent));
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
