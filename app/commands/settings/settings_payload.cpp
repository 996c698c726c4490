#include "app/commands/settings/settings_payload.h"

#include <exception>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/json/write.h"
#include "core/keys/field_key.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/settings/settings_values.h"
#include "core/settings/settings_writer.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

namespace {

// The first Windows build that draws the system backdrops.
constexpr std::uint32_t kBackdropBuild = 22621;

// The display parts of a hotkey setting; `keep_unreadable` keeps a text that does not parse as
// its one part (the popup's hotkey, which the page shows even when it is broken).
std::vector<std::string> hotkey_setting_parts(std::string_view text, bool keep_unreadable) {
  if (auto hotkey = parse_hotkey(text)) return hotkey_parts(*hotkey);
  if (keep_unreadable) return {std::string(text)};
  return {};
}

std::string normal_hotkey_text(std::string_view text) {
  auto hotkey = parse_hotkey(text);
  return hotkey ? format_hotkey(*hotkey) : std::string();
}

// The text a slot wants registered; empty when the slot wants none.
std::string_view wanted_hotkey(const AppSettings& s, HotkeySlotId slot) {
  switch (slot) {
    case HotkeySlotId::Popup: return s.hotkey;
    case HotkeySlotId::PasteNext: return s.paste_next_hotkey;
    case HotkeySlotId::CopyToQueue: return s.copy_to_queue_hotkey;
    case HotkeySlotId::CutToQueue: return s.cut_to_queue_hotkey;
    case HotkeySlotId::OpenMain: return s.open_main_hotkey;
    case HotkeySlotId::FieldSearch:
      return s.field_search_mode == FieldSearchMode::Trigger ? std::string_view() : s.field_search_hotkey;
    case HotkeySlotId::ClipboardQuick: return s.clipboard_quick_hotkey;
  }
  return {};
}

std::vector<HotkeySlotId> hotkey_conflicts(const AppSettings& s, const SettingsApplyRecord& apply,
                                           bool triggers_disabled) {
  std::vector<HotkeySlotId> out;
  if (!apply.applied() || apply.hotkey_recording() || apply.field_key_recording()) return out;
  for (auto slot : {HotkeySlotId::PasteNext, HotkeySlotId::CopyToQueue, HotkeySlotId::CutToQueue,
                    HotkeySlotId::OpenMain, HotkeySlotId::FieldSearch, HotkeySlotId::ClipboardQuick}) {
    if (slot == HotkeySlotId::FieldSearch && triggers_disabled) continue;
    auto wanted = parse_hotkey(wanted_hotkey(s, slot));
    if (wanted && apply.binding_differs(slot, *wanted)) out.push_back(slot);
  }
  return out;
}

std::vector<SettingTrigger> setting_triggers(const AppSettings& s) {
  if (s.field_search_mode == FieldSearchMode::Hotkey) return {};
  auto trigger = validate_trigger(s.field_search_trigger);
  if (!trigger) return {};
  return {SettingTrigger{std::move(*trigger), true}};
}

KeyDefaults key_defaults() {
  const AppSettings d = default_settings();
  return {normal_hotkey_text(d.hotkey),
          normal_hotkey_text(d.paste_next_hotkey),
          normal_hotkey_text(d.copy_to_queue_hotkey),
          normal_hotkey_text(d.cut_to_queue_hotkey),
          normal_hotkey_text(d.open_main_hotkey),
          normal_hotkey_text(d.field_search_hotkey),
          normal_hotkey_text(d.clipboard_quick_hotkey),
          fmt_key_chord(accept_key_in_force(d.field_accept_key)),
          fmt_key_chord(toggle_key_in_force(d.field_toggle_key))};
}

json::Json texts(const std::vector<std::string>& list) {
  json::Json out = json::Json::array();
  for (const auto& text : list) out.push_back(text);
  return out;
}

}  // namespace

json::Json settings_payload_json(const SettingsPayload& p) {
  json::Json managed = json::Json::array();
  for (auto index : p.managed) managed.push_back(kManagedPolicyNames[index]);
  json::Json conflicts = json::Json::array();
  for (auto slot : p.hotkey_conflicts) conflicts.push_back(hotkey_slot_name(slot));
  json::Json templates = json::Json::array();
  for (const auto& t : p.rule_templates) templates.push_back({{"id", t.id}, {"pattern", t.pattern}});
  json::Json triggers = json::Json::array();
  for (const auto& t : p.setting_triggers)
    triggers.push_back({{"owner", "fieldSearch"}, {"text", t.text}, {"ignoreCase", t.ignore_case}});
  const KeyDefaults& d = p.key_defaults;

  json::Json out = json::Json::object();
  out["applied"] = p.applied;
  out["settings"] = settings_to_json(p.settings);
  out["managed"] = std::move(managed);
  out["hotkeyParts"] = texts(p.hotkey_parts);
  out["pasteNextHotkeyParts"] = texts(p.paste_next_hotkey_parts);
  out["copyToQueueHotkeyParts"] = texts(p.copy_to_queue_hotkey_parts);
  out["cutToQueueHotkeyParts"] = texts(p.cut_to_queue_hotkey_parts);
  out["openMainHotkeyParts"] = texts(p.open_main_hotkey_parts);
  out["fieldSearchHotkeyParts"] = texts(p.field_search_hotkey_parts);
  out["clipboardQuickHotkeyParts"] = texts(p.clipboard_quick_hotkey_parts);
  out["fieldAcceptKeyParts"] = texts(p.field_accept_key_parts);
  out["fieldToggleKeyParts"] = texts(p.field_toggle_key_parts);
  out["screenReader"] = p.screen_reader;
  out["systemBackdrop"] = p.system_backdrop;
  out["winV"] = {{"route", win_v_route_name(p.win_v.route)}, {"explorerRestartPending", p.win_v.explorer_restart_pending}};
  out["hotkeyConflicts"] = std::move(conflicts);
  out["managedExcludedApps"] = texts(p.managed_excluded_apps);
  out["ruleTemplates"] = std::move(templates);
  out["recoveredHistory"] = json::text_or_null(p.recovered_history);
  out["retentionDays"] = p.retention_days ? json::Json(*p.retention_days) : json::Json(nullptr);
  out["keyDefaults"] = {{"hotkey", d.hotkey},
                        {"pasteNextHotkey", d.paste_next_hotkey},
                        {"copyToQueueHotkey", d.copy_to_queue_hotkey},
                        {"cutToQueueHotkey", d.cut_to_queue_hotkey},
                        {"openMainHotkey", d.open_main_hotkey},
                        {"fieldSearchHotkey", d.field_search_hotkey},
                        {"clipboardQuickHotkey", d.clipboard_quick_hotkey},
                        {"fieldAcceptKey", d.field_accept_key},
                        {"fieldToggleKey", d.field_toggle_key}};
  out["settingTriggers"] = std::move(triggers);
  return out;
}


SettingsPayload build_settings_payload(const AppState& app, const SettingsApplyRecord* apply) {
  static const SettingsApplyRecord kNothingApplied;
  const SettingsApplyRecord& applied = apply ? *apply : kNothingApplied;
  const PlatformServices* platform = app.platform.get();
  const PolicyReader* policy = platform ? platform->policy.get() : nullptr;

  SettingsPayload p;
  // The record, with autostart as Windows will act on it.
  p.settings = app.settings ? app.settings->current_settings() : default_settings();
  if (p.settings.autostart && platform && platform->autostart && platform->autostart->autostart_blocked_by_user())
    p.settings.autostart = false;
  const AppSettings& s = p.settings;

  // The display parts of every key setting.
  p.hotkey_parts = hotkey_setting_parts(s.hotkey, true);
  p.paste_next_hotkey_parts = hotkey_setting_parts(s.paste_next_hotkey, false);
  p.copy_to_queue_hotkey_parts = hotkey_setting_parts(s.copy_to_queue_hotkey, false);
  p.cut_to_queue_hotkey_parts = hotkey_setting_parts(s.cut_to_queue_hotkey, false);
  p.open_main_hotkey_parts = hotkey_setting_parts(s.open_main_hotkey, false);
  p.field_search_hotkey_parts = hotkey_setting_parts(s.field_search_hotkey, false);
  p.clipboard_quick_hotkey_parts = hotkey_setting_parts(s.clipboard_quick_hotkey, false);
  p.field_accept_key_parts = field_key_names(accept_key_in_force(s.field_accept_key));
  p.field_toggle_key_parts = field_key_names(toggle_key_in_force(s.field_toggle_key));

  // Triggers, the applied flag, conflicts, managed values.
  p.setting_triggers = setting_triggers(s);
  p.applied = applied.applied();
  const bool triggers_disabled = policy && policy->policy_flag(PolicyValueName::kDisableTriggers).value_or(false);
  p.hotkey_conflicts = hotkey_conflicts(s, applied, triggers_disabled);
  if (policy) {
    for (std::size_t i = 0; i < kPolicyValueCount; ++i)
      if (policy->policy_is_set(static_cast<PolicyValueName>(i))) p.managed.push_back(static_cast<std::uint8_t>(i));
  }

  // Platform facts.
  p.screen_reader = app.screen_reader_on && app.screen_reader_on();
  p.system_backdrop = app.theme_readers.windows_build && app.theme_readers.windows_build() >= kBackdropBuild;

  // Win+V, held to the end so its two bytes come from one moment.
  applied.with_win_v([&](const WinVState& win_v) {
    p.win_v = win_v;
    if (policy) {
      p.managed_excluded_apps = policy->policy_list(PolicyValueName::kAdditionalBlockedProcesses);
      p.retention_days = policy->policy_max_retention_days();
    }
    if (app.recovered_data_folder) p.recovered_history = app.recovered_data_folder->string();
    p.key_defaults = key_defaults();
    p.rule_templates = rule_templates();
    return 0;
  });
  return p;
}

std::expected<std::string, std::string> serialize_settings_payload(const SettingsPayload& payload) {
  try {
    return json::write_compact(settings_payload_json(payload));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void emit_settings_changed(Shell& shell, const AppState& app, const SettingsApplyRecord* apply) {
  json::Json payload;
  try {
    payload = settings_payload_json(build_settings_payload(app, apply));
  } catch (const std::exception&) {
    return;
  }
  (void)shell.emit(EventTarget::all(), "settings:changed", payload);
}

}  // namespace qm::app
