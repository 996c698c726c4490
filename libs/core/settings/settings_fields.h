#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"
#include "core/settings/app_settings.h"

namespace qm {

// One member of the settings record: its name, its reader (which stores into the record) and its
// writer (none for the members that older files hold but that are never written).
struct SettingsField {
  std::string_view name;
  std::optional<json::Error> (*read)(const json::Node& value, AppSettings& into);
  json::Json (*write)(const AppSettings& from);
  // The value a member that does not occur takes, where it is not the default record's.
  void (*absent)(AppSettings& into);
};

// The 69 members in declaration order (the order of the array form); the 64 with a writer are
// also the written keys in written order.
std::span<const SettingsField> settings_fields();

}  // namespace qm
