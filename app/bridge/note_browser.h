#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bridge/bridge_state.h"
#include "app/bridge/browser_system.h"
#include "app/bridge/field_reports.h"
#include "base/json/json_fwd.h"

namespace qm {
struct AppSettings;
class SettingsStore;
}  // namespace qm

namespace qm::app {

// Where "open in Quillmere" shows the main window: the library at a site ("site:<key>"), or the
// browser section of the settings at that browser.
struct OpenInAppRequest {
  std::optional<std::string> library_place;
  std::optional<std::string> settings_browser;
  bool operator==(const OpenInAppRequest&) const = default;
};

// What the bridge's event sink changes in the rest of the program.
struct NoteBrowserPorts {
  // None until start-up registered the application's state: events are dropped.
  std::function<std::shared_ptr<SettingsStore>()> settings;
  // Seconds since 1970 (UTC).
  std::function<std::int64_t()> now_seconds;
  // The browser process's profile folder (its "--user-data-dir="); unset or none: no folder.
  std::function<std::optional<std::string>(std::uint32_t browser_pid)> profile_dir;
  // The browsers of the Start menu, whose display names the browsers' record takes; unset: none.
  std::function<std::vector<StartMenuBrowser>()> start_menu_browsers;
  // A saved change of the excluded websites, applied to the running program.
  std::function<void(const AppSettings&)> apply_settings;
  // "settings:changed" after the browsers' record was saved.
  std::function<void(const AppSettings&)> settings_changed;
  // An event to every window.
  std::function<void(std::string_view event, const json::Json& payload)> emit;
  // Onto the event loop: the main window brought to the front, at a place of the library or at a
  // browser's row of the settings.
  std::function<void(const OpenInAppRequest&)> show_main_window;
  // Page fields to the field watch, right-click picks to field assist.
  FieldReportPorts fields;
};

// The bridge's event sink: browsers and their profiles noted in the settings, site exclusions
// saved, "open in Quillmere" shown. Each read-change-save of the settings is one update of the
// store, so two connections' events never lose each other's change.
BridgeState::Sink note_browser(NoteBrowserPorts ports, BridgeState& state);

// The name shown for a browser until the browser overview names it: the key without ".exe", its
// first letter upper case.
std::string browser_name_from_key(std::string_view key);

}  // namespace qm::app
