#include "app/commands/window/window_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/appearance/window_theme_record.h"
#include "base/expected_macros.h"
#include "core/settings/settings_store.h"

namespace qm::app {

CommandResult theme_current(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (auto themes = call.state<WindowThemeRecord>())
    if (auto kept = window_theme_entry(**themes, call.window())) return serialize_theme(*kept);

  const AppSettings settings = app->settings ? app->settings->current_settings() : AppSettings{};
  const ThemePayload payload{.palette = resolve_palette(settings.accent, app->theme_readers),
                             .dark = resolve_dark(settings.theme, app->theme_readers),
                             .windows_border = windows_draws_border(app->theme_readers),
                             .backdrop = Backdrop::None};
  return serialize_theme(payload);
}

}  // namespace qm::app
