#pragma once

#include <functional>
#include <memory>

namespace qm {
class PolicyReader;
class SettingsStore;
}  // namespace qm

namespace qm::app {

// Whether website icons may be loaded now: the setting `loadSiteIcons` is on and the policy
// `DisableSiteIcons` is not set to true (absent or false leave it open). Reads both anew at
// every question; any thread.
using SiteIconGate = std::function<bool()>;
SiteIconGate make_site_icon_gate(std::shared_ptr<const SettingsStore> settings, std::shared_ptr<const PolicyReader> policy);

}  // namespace qm::app
