#include "app/appearance/install_appearance.h"

#include <memory>

#include "app/appearance/window_theme_record.h"
#include "app/shell/state_store.h"

namespace qm::app {

void install_appearance(AppearanceRecord record, StateStore& records) {
  records.manage<AppearanceRecord>(std::make_shared<AppearanceRecord>(std::move(record)));
  records.manage<WindowThemeRecord>(std::make_shared<WindowThemeRecord>());
  records.manage<ThemeWatch>(std::make_shared<ThemeWatch>());
}

}  // namespace qm::app
