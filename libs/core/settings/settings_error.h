#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

#include "base/json/error.h"

namespace qm {

// Why the settings could not be loaded or saved, in this order: a file error, a JSON error, or a
// stored layout newer than this build.
struct SettingsIoError {
  std::error_code code;
};

struct SettingsJsonError {
  json::Error error;
};

struct SettingsSchemaTooNew {
  std::uint32_t version = 0;
};

using SettingsError = std::variant<SettingsIoError, SettingsJsonError, SettingsSchemaTooNew>;

// "io: {}", "json: {}" (the message and its position), or "settings schema {} belongs to a newer
// version of Quillmere; use that version to save changes".
std::string fmt_settings_error(const SettingsError& error);

// The same text; takes the error, as commands that answer with it do.
std::string settings_error_text(SettingsError&& error);

}  // namespace qm
