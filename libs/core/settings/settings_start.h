#pragma once

#include <expected>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "core/settings/ui_language.h"

namespace qm {

struct SettingsStart {
  std::shared_ptr<JsonSettingsStore> store;
  bool set_aside = false;  // a settings.json existed and could not be read
  bool first_run = false;  // no settings were read: the defaults of a new profile apply
};

// The settings step of start-up: builds the store over `path` holding the defaults and loads it.
// On a first run (no file read) the record takes the user's interface language; when an existing
// file was set aside, the automatic clearing moments are also switched off so that no history is
// emptied under settings the user never chose; then the record is saved. A failed load is the
// error; a failed first save is only logged.
std::expected<SettingsStart, SettingsError> start_settings(const std::filesystem::path& path,
                                                           const UiLanguageSource& ui_language,
                                                           std::shared_ptr<const Clock> clock = nullptr);

}  // namespace qm
