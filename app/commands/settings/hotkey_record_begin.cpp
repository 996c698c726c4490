#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/key_recording.h"
#include "app/state/app_state.h"

namespace qm::app {

CommandResult hotkey_record_begin(Call& call) {
  QM_ASSIGN_OR_RETURN(const HotkeySlotId slot, call.required("slot", read_hotkey_slot));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  apply->set_recorded_hotkey(slot);
  begin_key_recording(app, *apply, call.runtime());
  return json::Json(nullptr);
}

CommandResult hotkey_record_cancel(Call& call) {
  QM_ASSIGN_OR_RETURN(const HotkeySlotId slot, call.required("slot", read_hotkey_slot));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  if (apply->recorded_hotkey() == slot) {
    apply->set_recorded_hotkey(std::nullopt);
    resume_hotkeys_if_idle(*app, *apply);
  }
  return json::Json(nullptr);
}

}  // namespace qm::app
