#include "app/capture/first_run_rules.h"

#include "core/capture/rule_templates.h"
#include "core/settings/settings_store.h"

namespace qm::app {

std::expected<bool, SettingsError> store_default_privacy_rules_if_none(SettingsStore& settings) {
  if (!settings.current_settings().rules.empty()) return false;
  bool stored = false;
  auto updated = settings.update_settings([&](AppSettings& record) {
    if (!record.rules.empty()) return;
    record.rules = default_privacy_rules(record.language);
    stored = true;
  });
  if (!updated) return std::unexpected(updated.error());
  return stored;
}

}  // namespace qm::app
