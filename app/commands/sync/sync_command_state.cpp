#include "app/commands/sync/sync_command_state.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_payload.h"
#include "app/commands/sync/sync_commands.h"
#include "app/settings/settings_record.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"

namespace qm::app {

AppSettings SyncCommandState::settings() const {
  return app->settings ? app->settings->current_settings() : AppSettings{};
}

std::expected<SyncCommandState, std::string> sync_command_state(Call& call) {
  QM_ASSIGN_OR_RETURN(SyncCall sync, sync_call_of(call));
  SyncCommandState state;
  QM_ASSIGN_OR_RETURN(state.app, call.state<AppState>());
  state.lan = std::move(sync.lan);
  state.parts = std::move(sync.parts);
  state.policy = state.parts->policy;
  return state;
}

CommandResult answer_view(const SyncCommandState& state) {
  return sync_view_json(build_sync_view(*state.lan, state.settings(), *state.policy));
}

CommandResult changed_view(const Call& call, const SyncCommandState& state) {
  const AppSettings settings = state.settings();
  const SyncView view = build_sync_view(*state.lan, settings, *state.policy);
  emit_sync_changed(call.app(), *state.lan, settings, *state.policy);
  return sync_view_json(view);
}

std::expected<void, std::string> save_sync_setting(const Call& call, const SyncCommandState& state,
                                                   const std::function<std::optional<std::string>()>& refusal,
                                                   const std::function<void(AppSettings&)>& change) {
  if (state.policy->policy_flag(PolicyValueName::kDisableSync) == true)
    return std::unexpected(std::string("synchronization is not available"));
  if (auto refused = refusal()) return std::unexpected(std::move(*refused));
  if (!state.app->settings) return std::unexpected(std::string("the settings are not open"));
  if (auto saved = state.app->settings->update_settings(change); !saved)
    return std::unexpected(settings_error_text(std::move(saved.error())));
  emit_settings_changed(call.app(), *state.app, call.app().state().find<SettingsApplyRecord>().get());
  return {};
}

CommandResult set_phone_switch(Call& call, PolicyValueName locked_by, std::string_view label,
                               bool AppSettings::*field) {
  QM_ASSIGN_OR_RETURN(const bool on, call.required<bool>("on"));
  QM_ASSIGN_OR_RETURN(const SyncCommandState state, sync_command_state(call));
  auto refusal = [&]() -> std::optional<std::string> {
    if (state.policy->policy_is_set(locked_by)) return managed_by_organization(label);
    return std::nullopt;
  };
  QM_TRY(save_sync_setting(call, state, refusal, [&](AppSettings& settings) { settings.*field = on; }));
  refresh_offer_limits(call.app(), *state.lan, state.settings(), *state.policy);
  return changed_view(call, state);
}

std::string managed_by_organization(std::string_view label) {
  return std::string(label) + " is managed by the organization";
}

std::string not_one_of_the_choices(std::string_view label) { return std::string(label) + " is not one of the choices"; }

}  // namespace qm::app
