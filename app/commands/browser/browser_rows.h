#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bridge/bridge_state.h"
#include "app/bridge/browser_system.h"
#include "base/json/json_fwd.h"

namespace qm {
struct AppSettings;
}

namespace qm::app {

// How far the extension serves a browser, from its key alone.
enum class BrowserSupport : std::uint8_t { kSupported = 0, kLater = 1, kUnsupported = 2 };
BrowserSupport browser_support(std::string_view key);

// The extension's state in a browser.
enum class ExtensionState : std::uint8_t { kConnected = 0, kConnecting = 1, kInactive = 2, kClosed = 3, kMissing = 4 };

// Below this many seconds of running with the extension's folder and no connection, the
// extension is taken to be on its way.
inline constexpr std::int64_t kBrowserConnectingSeconds = 30;

// One browser of the overview.
struct BrowserRow {
  std::string key;
  std::string name;
  BrowserSupport support = BrowserSupport::kUnsupported;
  bool installed = false;
  bool is_default = false;
  ExtensionState extension = ExtensionState::kMissing;
  std::uint32_t profiles = 0;
  std::optional<std::string> extension_version;
  std::optional<std::int64_t> last_connected;
  std::vector<std::string> sites;
  bool all_sites = false;
  std::optional<bool> incognito_allowed;
  bool operator==(const BrowserRow&) const = default;
};

using ConnectionRecords = std::vector<std::pair<std::uint64_t, ConnectionEntry>>;

// The Start-menu browsers, the browsers seen and the live connections merged by key: sorted by
// support, then by name lower-cased, rows equal in both in key order.
std::vector<BrowserRow> browser_rows(const std::vector<StartMenuBrowser>& start_menu, const ConnectionRecords& connections,
                                     const AppSettings& settings);

// The row as the pages read it: its twelve keys in their order.
json::Json browser_row_json(const BrowserRow& row);

}  // namespace qm::app
