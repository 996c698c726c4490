#include "app/commands/browser/browser_rows.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "app/bridge/note_browser.h"
#include "base/utf8.h"
#include "core/browsers/browser_names.h"
#include "core/settings/app_settings.h"

namespace qm::app {

namespace {

std::string_view support_text(BrowserSupport support) {
  switch (support) {
    case BrowserSupport::kSupported: return "supported";
    case BrowserSupport::kLater: return "later";
    case BrowserSupport::kUnsupported: break;
  }
  return "unsupported";
}

std::string_view extension_text(ExtensionState state) {
  switch (state) {
    case ExtensionState::kConnected: return "connected";
    case ExtensionState::kConnecting: return "connecting";
    case ExtensionState::kInactive: return "inactive";
    case ExtensionState::kClosed: return "closed";
    case ExtensionState::kMissing: break;
  }
  return "missing";
}

BrowserRow& row_of(std::map<std::string, BrowserRow>& rows, const std::string& key, std::string_view name) {
  auto [found, fresh] = rows.try_emplace(key);
  if (fresh) {
    found->second.key = key;
    found->second.name = std::string(name);
    found->second.support = browser_support(key);
  }
  return found->second;
}

void add_connection(BrowserRow& row, const ConnectionEntry& entry) {
  ++row.profiles;
  row.extension = ExtensionState::kConnected;
  row.last_connected.reset();
  row.extension_version = entry.extension_version;
  if (!entry.sites) return;
  row.all_sites = row.all_sites || entry.sites->all_sites;
  if (row.incognito_allowed != true) row.incognito_allowed = entry.sites->incognito_allowed;
  for (const std::string& site : entry.sites->domains)
    if (std::find(row.sites.begin(), row.sites.end(), site) == row.sites.end()) row.sites.push_back(site);
}

}  // namespace

BrowserSupport browser_support(std::string_view key) {
  switch (browser_from_exe_name(key)) {
    case BrowserFamily::kChromium: return BrowserSupport::kSupported;
    case BrowserFamily::kFirefox: return BrowserSupport::kLater;
    case BrowserFamily::kOther: break;
  }
  return BrowserSupport::kUnsupported;
}

std::vector<BrowserRow> browser_rows(const std::vector<StartMenuBrowser>& start_menu, const ConnectionRecords& connections,
                                     const AppSettings& settings) {
  std::map<std::string, BrowserRow> by_key;
  for (const StartMenuBrowser& browser : start_menu) row_of(by_key, browser.key, browser.name).installed = true;
  for (const auto& [key, seen] : settings.browser_seen) {
    BrowserRow& row = row_of(by_key, key, seen.name);
    row.last_connected = seen.last_connected;
    row.extension_version = seen.extension_version;
  }
  for (const auto& [id, entry] : connections) {
    if (entry.browser_key.empty()) continue;
    add_connection(row_of(by_key, entry.browser_key, browser_name_from_key(entry.browser_key)), entry);
  }
  std::vector<BrowserRow> rows;
  rows.reserve(by_key.size());
  for (auto& [key, row] : by_key) {
    std::stable_sort(row.sites.begin(), row.sites.end());
    rows.push_back(std::move(row));
  }
  // Lower-cased once per row rather than once per comparison.
  std::vector<std::pair<std::string, BrowserRow>> keyed;
  keyed.reserve(rows.size());
  for (auto& row : rows) keyed.emplace_back(unicode_lower(row.name), std::move(row));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.support != b.second.support) return a.second.support < b.second.support;
    return a.first < b.first;
  });
  rows.clear();
  for (auto& [name, row] : keyed) rows.push_back(std::move(row));
  return rows;
}

json::Json browser_row_json(const BrowserRow& row) {
  json::Json out = json::Json::object();
  out["key"] = row.key;
  out["name"] = row.name;
  out["support"] = support_text(row.support);
  out["installed"] = row.installed;
  out["isDefault"] = row.is_default;
  out["extension"] = extension_text(row.extension);
  out["profiles"] = row.profiles;
  out["extensionVersion"] = row.extension_version ? json::Json(*row.extension_version) : json::Json(nullptr);
  out["lastConnected"] = row.last_connected ? json::Json(*row.last_connected) : json::Json(nullptr);
  out["sites"] = row.sites;
  out["allSites"] = row.all_sites;
  out["incognitoAllowed"] = row.incognito_allowed ? json::Json(*row.incognito_allowed) : json::Json(nullptr);
  return out;
}

}  // namespace qm::app
