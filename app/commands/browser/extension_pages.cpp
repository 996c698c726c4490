#include "app/commands/browser/extension_pages.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "app/bridge/browser_system.h"
#include "app/commands/browser/browser_rows.h"
#include "app/state/app_state.h"
#include "browser_protocol/identity.h"

namespace qm::app {

namespace {

struct PageScheme {
  std::string_view key;
  std::string_view scheme;
};
constexpr PageScheme kExtensionPageSchemes[] = {
    {"brave.exe", "brave"}, {"opera.exe", "opera"}, {"msedge.exe", "edge"}, {"chrome.exe", "chrome"}, {"vivaldi.exe", "vivaldi"},
};

std::string not_for_the_extension(const std::string& key) {
  return fmt::format("{} is not a browser the extension is made for", key);
}

std::expected<void, std::string> refused_by_policy(const AppState& state) {
  if (state.policy_set("DisableBrowserExtension")) return std::unexpected(std::string("the browser extension is turned off by policy"));
  return {};
}

// The browser's own program, as the Start menu registers it, started on the page; no profile is
// named, so the browser opens it in the profile it picks.
std::expected<void, std::string> start_browser_with(const BrowserSystem& system, const std::string& key,
                                                    const std::string& address) {
  const auto browsers = system.start_menu_browsers ? system.start_menu_browsers() : std::vector<StartMenuBrowser>{};
  const auto found = std::find_if(browsers.begin(), browsers.end(), [&](const auto& b) { return b.key == key; });
  if (found == browsers.end()) return std::unexpected(fmt::format("{} is not installed", key));
  if (!system.start_program) return std::unexpected(fmt::format("{} is not installed", key));
  return system.start_program(found->path, address);
}

}  // namespace

std::expected<void, std::string> open_store_page(const AppState& state, const BrowserSystem& system,
                                                 const std::string& key) {
  QM_TRY(refused_by_policy(state));
  if (browser_support(key) != BrowserSupport::kSupported) return std::unexpected(not_for_the_extension(key));
  return start_browser_with(system, key, std::string(kStoreDetailBase) + std::string(browser_protocol::kExtensionId));
}

std::expected<void, std::string> open_extensions_page(const AppState& state, const BrowserSystem& system,
                                                      const std::string& key) {
  QM_TRY(refused_by_policy(state));
  const auto* found = std::find_if(std::begin(kExtensionPageSchemes), std::end(kExtensionPageSchemes),
                                   [&](const PageScheme& s) { return s.key == key; });
  if (found == std::end(kExtensionPageSchemes)) return std::unexpected(not_for_the_extension(key));
  return start_browser_with(system, key,
                            fmt::format("{}://extensions/?id={}", found->scheme, browser_protocol::kExtensionId));
}

}  // namespace qm::app
