#include "core/settings/settings_file.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "core/settings/settings_writer.h"

namespace qm {

std::expected<void, SettingsError> write_settings_file(const std::filesystem::path& path, const AppSettings& settings) {
  if (path.has_parent_path() && !path.parent_path().filename().empty()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(SettingsIoError{ec});
  }
  std::string text;
  try {
    text = settings_file_text(settings);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(SettingsJsonError{json::Error{e.what(), std::nullopt}});
  }
  // The folder is synced too: a power cut must not undo the replacement of the settings.
  if (auto written = write_file_atomic(path, text, {.sync_folder = true}); !written)
    return std::unexpected(SettingsIoError{written.error()});
  return {};
}

}  // namespace qm
