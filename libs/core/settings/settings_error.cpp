#include "core/settings/settings_error.h"

#include <fmt/format.h>

#include "base/store_error.h"

namespace qm {

std::string fmt_settings_error(const SettingsError& error) {
  if (const auto* io = std::get_if<SettingsIoError>(&error)) return "io: " + io_error_message(io->code);
  if (const auto* json = std::get_if<SettingsJsonError>(&error)) return "json: " + json->error.text();
  return fmt::format("settings schema {} belongs to a newer version of Quillmere; use that version to save changes",
                     std::get<SettingsSchemaTooNew>(error).version);
}

std::string settings_error_text(SettingsError&& error) {
  SettingsError taken = std::move(error);
  return fmt_settings_error(taken);
}

}  // namespace qm
