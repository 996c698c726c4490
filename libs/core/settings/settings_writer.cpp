#include "core/settings/settings_writer.h"

#include <nlohmann/json.hpp>

#include "base/json/write.h"
#include "core/settings/settings_fields.h"

namespace qm {

nlohmann::ordered_json settings_to_json(const AppSettings& settings) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& field : settings_fields())
    if (field.write) out[std::string(field.name)] = field.write(settings);
  return out;
}

std::string settings_file_text(const AppSettings& settings) {
  // Texts the program did not read itself (paths, names from the system) may hold invalid UTF-8;
  // they are written repaired rather than failing the save.
  return settings_to_json(settings).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

json::Json privacy_rules_json(const std::vector<PrivacyRule>& rules) {
  AppSettings only_rules;
  only_rules.rules = rules;
  for (const SettingsField& field : settings_fields())
    if (field.name == "rules") return field.write(only_rules);
  return json::Json::array();
}

void serialize_bundle_settings(const std::optional<AppSettings>& settings, std::string& out) {
  out += ",\"settings\":";
  out += settings ? json::write_compact(settings_to_json(*settings)) : "null";
}

}  // namespace qm
