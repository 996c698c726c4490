#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_record.h"
#include "core/capture/rule_templates.h"
#include "core/keys/field_key.h"
#include "base/json/json_fwd.h"
#include "core/settings/app_settings.h"

namespace qm::app {

class Shell;
struct AppState;

// The page's names of the group-policy values, in the order `managed` lists them.
inline constexpr std::array<std::string_view, 20> kManagedPolicyNames = {
    "disableSync",      "disableWebHost",  "disableRelay",         "maxRetentionDays",
    "additionalBlockedProcesses", "disableAutoUpdate", "disableTelemetry", "disableExport",
    "disableSiteIcons", "disableAssignments", "disableFieldAssignments", "disableTriggers",
    "disableBrowserExtension", "disableExplorerPaste", "updateMode", "syncReceiveFolder",
    "syncPhotoFolder",  "syncHistoryDays", "syncSavedOnly",        "syncHiddenClips"};

struct KeyDefaults {
  std::string hotkey, paste_next_hotkey, copy_to_queue_hotkey, cut_to_queue_hotkey, open_main_hotkey,
      field_search_hotkey, clipboard_quick_hotkey, field_accept_key, field_toggle_key;
};

struct SettingTrigger {
  std::string text;  // owned by the field search, the only owner
  bool ignore_case = true;
};

// The settings view the pages receive: the stored record and what the pages need around it.
// Built fresh for every answer and event, never kept.
struct SettingsPayload {
  bool applied = false;
  AppSettings settings;
  std::vector<std::uint8_t> managed;  // indexes into kManagedPolicyNames
  std::vector<std::string> hotkey_parts, paste_next_hotkey_parts, copy_to_queue_hotkey_parts,
      cut_to_queue_hotkey_parts, open_main_hotkey_parts, field_search_hotkey_parts, clipboard_quick_hotkey_parts,
      field_accept_key_parts, field_toggle_key_parts;
  bool screen_reader = false;
  bool system_backdrop = false;
  WinVState win_v;
  std::vector<HotkeySlotId> hotkey_conflicts;
  std::vector<std::string> managed_excluded_apps;
  std::span<const RuleTemplate> rule_templates;
  std::optional<std::string> recovered_history;
  std::optional<std::uint32_t> retention_days;
  KeyDefaults key_defaults;
  std::vector<SettingTrigger> setting_triggers;
};

// The view from the current settings and the program's state. `apply` may be null: nothing
// applied yet. Never fails: whatever does not read falls back as the pages expect.
SettingsPayload build_settings_payload(const AppState& app, const SettingsApplyRecord* apply);

// The 22 keys in their order; `settings` as the settings file writes it.
json::Json settings_payload_json(const SettingsPayload& payload);
// Compact JSON of settings_payload_json; the error is the writer's failure.
std::expected<std::string, std::string> serialize_settings_payload(const SettingsPayload& payload);

// Builds, writes and sends "settings:changed" to every window; a failure sends nothing.
void emit_settings_changed(Shell& shell, const AppState& app, const SettingsApplyRecord* apply);

}  // namespace qm::app
