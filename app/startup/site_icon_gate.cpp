#include "app/startup/site_icon_gate.h"

#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"

namespace qm::app {

SiteIconGate make_site_icon_gate(std::shared_ptr<const SettingsStore> settings, std::shared_ptr<const PolicyReader> policy) {
  return [settings = std::move(settings), policy = std::move(policy)] {
    if (!settings->current_settings().load_site_icons) return false;
    return !(policy && policy->policy_flag(PolicyValueName::kDisableSiteIcons).value_or(false));
  };
}

}  // namespace qm::app
