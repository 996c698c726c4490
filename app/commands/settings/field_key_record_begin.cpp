#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/key_recording.h"
#include "app/state/app_state.h"

namespace qm::app {

CommandResult field_key_record_begin(Call& call) {
  QM_ASSIGN_OR_RETURN(const FieldKeyRole role, call.required("role", read_field_key_role));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  apply->set_recorded_field_key(role);
  begin_key_recording(app, *apply, call.runtime());
  return json::Json(nullptr);
}

CommandResult field_key_record_cancel(Call& call) {
  QM_ASSIGN_OR_RETURN(const FieldKeyRole role, call.required("role", read_field_key_role));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  if (apply->recorded_field_key() == role) {
    apply->set_recorded_field_key(std::nullopt);
    resume_hotkeys_if_idle(*app, *apply);
  }
  return json::Json(nullptr);
}

}  // namespace qm::app
