#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/key_recording.h"
#include "app/state/app_state.h"
#include "core/keys/field_key.h"
#include "core/keys/hotkey.h"
#include "core/settings/settings_store.h"
#include "platform/hotkey/hotkey_slot.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr HotkeySlotId kSlots[] = {HotkeySlotId::Popup,    HotkeySlotId::PasteNext,   HotkeySlotId::CopyToQueue,
                                   HotkeySlotId::CutToQueue, HotkeySlotId::OpenMain, HotkeySlotId::FieldSearch,
                                   HotkeySlotId::ClipboardQuick};

bool same_chord(const Hotkey& a, const Hotkey& b) { return a.modifiers == b.modifiers && a.key == b.key; }

// Another slot's setting, or a field key in force (the defaults when a setting does not parse).
bool taken_elsewhere(AppSettings settings, HotkeySlotId slot, const Hotkey& chord) {
  for (HotkeySlotId other : kSlots) {
    if (other == slot) continue;
    const auto held = parse_hotkey(hotkey_setting(settings, other));
    if (held && same_chord(*held, chord)) return true;
  }
  for (const FieldKey& key : {accept_key_in_force(settings.field_accept_key), toggle_key_in_force(settings.field_toggle_key)})
    if (same_chord(Hotkey{key.key, hotkey_modifiers(key)}, chord)) return true;
  return false;
}

// Gives the slot back what it held before the commit's registration.
void undo_registration(platform::HotkeySlot& bound, const std::optional<Hotkey>& previous, bool was_suspended) {
  if (!previous) {
    bound.hotkey_clear();
  } else if (bound.hotkey_set_binding(*previous) != HotkeyOutcome::Registered) {
    bound.hotkey_clear();
  }
  if (was_suspended) bound.hotkey_suspend();
}

CommandResult commit(Shell& shell, AppState& app, SettingsApplyRecord& apply, HotkeySlotId slot, const std::string& text) {
  const auto answer = [](HotkeyOutcome outcome) {
    switch (outcome) {
      case HotkeyOutcome::Registered: return json::Json("registered");
      case HotkeyOutcome::Conflict: return json::Json("conflict");
      case HotkeyOutcome::Invalid: break;
    }
    return json::Json("invalid");
  };
  if (apply.recorded_hotkey() != slot) return answer(HotkeyOutcome::Invalid);
  const std::optional<Hotkey> chord = parse_hotkey(text);
  if (!chord) return answer(HotkeyOutcome::Invalid);
  if (!app.settings) return std::unexpected(std::string("io: the settings store is missing"));
  if (taken_elsewhere(app.settings->current_settings(), slot, *chord)) return answer(HotkeyOutcome::Conflict);
  platform::HotkeySlot* bound = hotkey_slot(app, slot);
  if (!bound) return answer(HotkeyOutcome::Invalid);

  std::lock_guard one_save(apply.save_mutex);
  const std::optional<Hotkey> previous = bound->hotkey_binding();
  const bool was_suspended = bound->hotkey_is_suspended();
  if (const HotkeyOutcome registered = bound->hotkey_set_binding(*chord); registered != HotkeyOutcome::Registered)
    return answer(registered);
  // Only this key is written, by the store's update, so a save made meanwhile stays.
  auto stored = app.settings->update_settings(
      [&](AppSettings& in_force) { hotkey_setting(in_force, slot) = format_hotkey(*chord); });
  if (!stored) {
    undo_registration(*bound, previous, was_suspended);
    return std::unexpected(fmt_settings_error(stored.error()));
  }
  if (apply.recorded_hotkey() == slot) apply.set_recorded_hotkey(std::nullopt);
  if (!apply.hotkey_recording() && !apply.field_key_recording()) {
    resume_hotkeys_if_idle(app, apply);
  } else {
    bound->hotkey_suspend();  // quiet until the other recording ends
  }
  apply_settings(shell, app, apply, *stored, false);
  return answer(HotkeyOutcome::Registered);
}

}  // namespace

CommandTask hotkey_record_commit(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const HotkeySlotId slot, call.required("slot", read_hotkey_slot));
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  Shell& shell = call.app();
  auto run = [&] { return commit(shell, *app, *apply, slot, text); };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
