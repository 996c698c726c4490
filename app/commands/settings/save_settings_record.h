#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "app/commands/settings/settings_payload.h"

namespace qm::app {

class Shell;
struct AppState;

// A page's settings record saved and put in force: brought into range against the record in
// force (with `changed`, only those keys come from `page`, every other from the record in force
// as it is when storing), stored, a Task Manager switch-off lifted when autostart is wanted, the
// record applied (hotkey conflicts toasted), the clip limits applied, and the view answered. One
// save at a time, from reading to applying. The store's error text when it refuses: then nothing
// is applied. Blocks; never on the event loop.
std::expected<SettingsPayload, std::string> save_settings_record(Shell& shell, AppState& app, SettingsApplyRecord& apply,
                                                                 const AppSettings& page,
                                                                 std::optional<std::span<const std::string>> changed);

}  // namespace qm::app
