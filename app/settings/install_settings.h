#pragma once

#include <memory>

#include "app/settings/settings_record.h"

namespace qm::app {

class StateStore;

// The settings' install step: registers the `SettingsApplyRecord` in `records`, everything in it
// neutral until the first application of the settings fills it. Answers the registered record,
// the earlier one when a record was registered already.
std::shared_ptr<SettingsApplyRecord> install_settings(StateStore& records);

}  // namespace qm::app
