#pragma once

#include <memory>

#include "app/appearance/appearance_record.h"
#include "app/appearance/window_theme_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/settings/settings_store.h"

namespace qm::app {

// What one appearance step reads from the shell's records, found once per step.
struct AppearanceContext {
  explicit AppearanceContext(Shell& s)
      : shell(s),
        app(s.state().find<AppState>()),
        record(s.state().find<AppearanceRecord>()),
        themes(s.state().find<WindowThemeRecord>()) {}

  const ThemeReaders& readers() const {
    static const ThemeReaders kNone;
    return app ? app->theme_readers : kNone;
  }
  AppSettings settings() const { return app && app->settings ? app->settings->current_settings() : AppSettings{}; }
  bool exists(std::string_view label) const {
    return record && record->windows.exists && record->windows.exists(label);
  }
  std::optional<std::uint64_t> handle(std::string_view label) const {
    return record && record->windows.handle ? record->windows.handle(label) : std::nullopt;
  }
  bool post(std::function<void()> job) const { return record && record->post && record->post(std::move(job)); }

  Shell& shell;
  std::shared_ptr<AppState> app;
  std::shared_ptr<AppearanceRecord> record;
  std::shared_ptr<WindowThemeRecord> themes;
};

inline log::Logger& theme_log() { return log::get("quillmere_lib::theme"); }
inline log::Logger& window_icon_log() { return log::get("quillmere_lib::window_icon"); }

// "{handle:#x} is not a window", the answer for a handle that is none or stale.
std::string not_a_window(std::uint64_t window);

}  // namespace qm::app
