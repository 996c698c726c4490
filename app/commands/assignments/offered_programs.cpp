#include "app/commands/assignments/offered_programs.h"

#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::app {

std::expected<OfferedPrograms, std::string> read_offered_programs(const AppState& app) {
  if (!app.store) return std::unexpected(std::string("the history is not open"));
  OfferedPrograms offered;
  if (app.platform && app.platform->foreground_apps) {
    for (const platform::AppWindow& window : app.platform->foreground_apps->list_app_windows()) {
      offered.open.push_back({window.app.display_name.value_or(window.app.name), window.app.name});
      offered.open_paths.push_back(window.app.path);
      offered.open_windows.push_back(window.window);
    }
  }
  auto recent = app.store->recent_source_apps(kRecentSourcePrograms);
  if (!recent) return std::unexpected(recent.error().text());
  offered.recent = std::move(*recent);
  return offered;
}

}  // namespace qm::app
