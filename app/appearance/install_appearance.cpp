#include "app/appearance/install_appearance.h"

#include <memory>

#include "app/appearance/window_theme_state.h"
#include "app/shell/state_store.h"

namespace qm::app {

void install_appearance(AppearanceRecord record, StateStore& records) {
  records.manage(std::make_shared<AppearanceRecord>(std::move(record)));
  records.manage(std::make_shared<WindowThemeState>());
  records.manage(std::make_shared<ThemeWatch>());
}

}  // namespace qm::app
