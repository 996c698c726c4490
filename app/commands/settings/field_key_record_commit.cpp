#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/key_recording.h"
#include "app/state/app_state.h"
#include "core/keys/field_key.h"
#include "core/settings/field_key_check.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json problem(FieldKeyError error) {
  return json::Json{{"status", "problem"}, {"problem", field_key_error_word(error)}};
}

CommandResult commit(Shell& shell, AppState& app, SettingsApplyRecord& apply, FieldKeyRole role, const std::string& text) {
  if (apply.recorded_field_key() != role) return problem(FieldKeyError::Invalid);
  if (!app.settings) return std::unexpected(std::string("io: the settings store is missing"));
  if (auto free = check_field_key(role, text, app.settings->current_settings()); !free) return problem(free.error());
  const auto key = parse_field_key_for_role(role, text);
  if (!key) return problem(FieldKeyError::Invalid);

  std::lock_guard one_save(apply.save_mutex);
  // Only this key is written, by the store's update, so a save made meanwhile stays.
  auto stored = app.settings->update_settings([&](AppSettings& in_force) {
    (role == FieldKeyRole::Accept ? in_force.field_accept_key : in_force.field_toggle_key) = fmt_key_chord(*key);
  });
  if (!stored) return std::unexpected(fmt_settings_error(stored.error()));
  if (apply.recorded_field_key() == role) apply.set_recorded_field_key(std::nullopt);
  resume_hotkeys_if_idle(app, apply);
  apply_settings(shell, app, apply, *stored, false);
  return json::Json{{"status", "saved"}};
}

}  // namespace

CommandTask field_key_record_commit(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const FieldKeyRole role, call.required("role", read_field_key_role));
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  Shell& shell = call.app();
  auto run = [&] { return commit(shell, *app, *apply, role, text); };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
