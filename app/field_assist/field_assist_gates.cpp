#include "app/field_assist/field_assist_gates.h"

#include "app/field_assist/field_assist_record.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/assignments/key_text.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "platform/foreground/foreground_apps.h"

namespace qm::app {

namespace {

std::vector<std::string> blocked_processes(const AppState& state) {
  if (!state.platform || !state.platform->policy) return {};
  return state.platform->policy->policy_list(PolicyValueName::kAdditionalBlockedProcesses);
}

std::vector<std::string> excluded_apps(const AppState& state) {
  std::vector<std::string> out;
  if (!state.settings) return out;
  for (const ExcludedApp& app : state.settings->current_settings().excluded_apps) out.push_back(app.name);
  return out;
}

}  // namespace

bool assignments_allowed(const AppState& state) {
  const bool assignments_off = state.policy_set(policy_value_name(PolicyValueName::kDisableAssignments));
  const bool fields_off = state.policy_set(policy_value_name(PolicyValueName::kDisableFieldAssignments));
  return !assignments_off && !fields_off;
}

bool triggers_allowed(const AppState& state) {
  return !state.policy_set(policy_value_name(PolicyValueName::kDisableTriggers));
}

bool foreground_app_left_alone(const AppState& state) {
  if (!state.platform || !state.platform->foreground_apps) return true;
  const auto app = state.platform->foreground_apps->foreground_app();
  if (!app) return true;
  return program_is_excluded(app->name, app->display_name.value_or(""), excluded_apps(state), blocked_processes(state));
}

FieldRefusal field_assist_app_allowed(const FieldAssistRecord& record, const AppState& state, std::uint64_t window) {
  if (window == 0) return {FieldRefusalKind::LeftAlone, {}};
  const auto facts = record.parts.window_facts ? record.parts.window_facts(window) : std::nullopt;
  if (!facts) return {FieldRefusalKind::Unreadable, {}};
  if (facts->own_process || facts->desktop_or_taskbar || is_shell_host_process(facts->process_name))
    return {FieldRefusalKind::LeftAlone, {}};
  if (app_name_is_opaque(facts->process_name)) return {FieldRefusalKind::NoApplication, {}};
  const std::string display = facts->display_name.value_or(facts->process_name);
  if (program_is_excluded(facts->process_name, display, excluded_apps(state), blocked_processes(state)))
    return {FieldRefusalKind::Excluded, display};
  if (facts->elevated) return {FieldRefusalKind::Elevated, {}};
  return {FieldRefusalKind::Allowed, {}};
}

bool popup_visible(const FieldAssistRecord& record) {
  return record.parts.popup_visible && record.parts.popup_visible();
}

bool input_method_language(std::uint16_t primary_language) {
  return primary_language == 0x04 || primary_language == 0x11 || primary_language == 0x12;
}

}  // namespace qm::app
