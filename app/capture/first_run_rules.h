#pragma once

#include <expected>

#include "core/settings/settings_error.h"

namespace qm {
class SettingsStore;
}

namespace qm::app {

// At the first run: when the settings hold no privacy rules, the default ones (card numbers and
// API keys, discarded) are stored. True when they were.
std::expected<bool, SettingsError> store_default_privacy_rules_if_none(SettingsStore& settings);

}  // namespace qm::app
