#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/settings/settings_payload.h"
#include "base/json/error.h"
#include "base/json/node.h"
#include "runtime/runtime.h"

namespace qm::platform {
class HotkeySlot;
}

namespace qm::app {

struct AppState;
class Shell;

// The arguments `slot` (the seven names of the slots) and `role` ("accept", "toggle").
std::expected<HotkeySlotId, json::Error> read_hotkey_slot(const json::Node& node);
std::expected<FieldKeyRole, json::Error> read_field_key_role(const json::Node& node);

// The slot of a recordable hotkey, none when the platform has no slots.
platform::HotkeySlot* hotkey_slot(const AppState& app, HotkeySlotId slot);
// The settings key's text of a hotkey slot.
std::string& hotkey_setting(AppSettings& settings, HotkeySlotId slot);

// Every global hotkey (the seven and Win+V's) and the Win+V hook let go of, so that the chord the
// page records reaches nothing of the program's own. Then arms the recording's time-out on
// `runtime`: a recording left open that long (a page that died or reloaded mid-recording) ends as
// a cancel, so the hotkeys come back without a restart.
void begin_key_recording(const std::shared_ptr<AppState>& app, SettingsApplyRecord& apply, runtime::Runtime& runtime);

// When neither recording is in progress: every slot and the Win+V hook resumed.
void resume_hotkeys_if_idle(const AppState& app, const SettingsApplyRecord& apply);

// Ends both recordings as a cancel would and brings the hotkeys back: what the time-out does, and
// what the main window's hiding and its page's new start call.
void end_key_recordings(const AppState& app, SettingsApplyRecord& apply);

// From now on, the page of `window` (the settings page, which alone records keys) leaving the
// user ends every open recording as a cancel: a page that hid, reloaded or died mid-recording
// sends no cancel, and nothing else would bring the hotkeys back before the time-out.
void end_key_recordings_when_page_leaves(Shell& shell, std::string window);

}  // namespace qm::app
