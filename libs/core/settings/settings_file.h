#pragma once

#include <expected>
#include <filesystem>

#include "core/settings/app_settings.h"
#include "core/settings/settings_error.h"

namespace qm {

// Writes the record as settings.json text to `path`: missing parent folders are created, the text
// goes to "<path>.tmp" (flushed to disk) and is renamed over the file. Answers an io or json error;
// a failed write may leave the ".tmp" file behind for the next save to overwrite.
std::expected<void, SettingsError> write_settings_file(const std::filesystem::path& path, const AppSettings& settings);

}  // namespace qm
