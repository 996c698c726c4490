#include "app/commands/browser/browser_overview.h"

#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/dispatch/call.h"
#include "app/state/app_state.h"
#include "core/browsers/browser_names.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/db/file_paths.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> default_browser_key(const BrowserSystem& system) {
  const std::optional<std::string> path = system.default_https_program ? system.default_https_program() : std::nullopt;
  if (!path) return std::nullopt;
  std::string key = exe_file_name(path_file_name(*path));
  if (key.empty()) return std::nullopt;
  return key;
}

bool extension_found(const BrowserSystem& system, const BrowserRow& row, const AppSettings& settings) {
  std::vector<fs::path> candidates = platform::user_data_folders(row.key, system.environment);
  if (auto seen = settings.browser_seen.find(row.key); seen != settings.browser_seen.end())
    for (const std::string& folder : seen->second.profile_dirs) candidates.emplace_back(folder);
  return platform::extension_found_in(candidates);
}

ExtensionState extension_state(BridgeRecord& bridge, const BrowserRow& row, bool found, bool running,
                               std::int64_t now_ms) {
  if (!found) {
    bridge.running_since.browser_running_for(row.key, false, now_ms);
    return ExtensionState::kMissing;
  }
  if (!running) {
    bridge.running_since.browser_running_for(row.key, false, now_ms);
    return ExtensionState::kClosed;
  }
  return bridge.running_since.browser_running_for(row.key, true, now_ms) < kBrowserConnectingSeconds
             ? ExtensionState::kConnecting
             : ExtensionState::kInactive;
}

}  // namespace

std::vector<BrowserRow> build_browser_overview(const AppState& state, BridgeRecord* bridge) {
  static const BrowserSystem kNoSystem;
  const BrowserSystem& system = bridge ? bridge->system : kNoSystem;
  const std::vector<StartMenuBrowser> start_menu =
      system.start_menu_browsers ? system.start_menu_browsers() : std::vector<StartMenuBrowser>{};
  if (state.app_icon_for_process)
    for (const StartMenuBrowser& browser : start_menu) state.app_icon_for_process(browser.name, browser.path);
  const std::optional<std::string> default_key = default_browser_key(system);
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const ConnectionRecords connections = bridge ? bridge->connection_snapshot() : ConnectionRecords{};
  std::vector<BrowserRow> rows = browser_rows(start_menu, connections, settings);
  const auto running = system.running_programs ? system.running_programs() : std::set<std::string, std::less<>>{};
  const std::int64_t now_ms = state.clock ? state.clock->now_ms() : system_now_ms();

  for (BrowserRow& row : rows) {
    row.is_default = default_key && *default_key == row.key;
    if (!bridge) continue;
    if (row.support != BrowserSupport::kSupported || row.extension == ExtensionState::kConnected) {
      bridge->running_since.browser_running_for(row.key, false, now_ms);
      continue;
    }
    row.extension = extension_state(*bridge, row, extension_found(system, row, settings), running.contains(row.key),
                                    now_ms);
  }
  return rows;
}

CommandTask browser_overview(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const std::shared_ptr<BridgeRecord> bridge = call.app().state().find<BridgeRecord>();
  auto run = [&] {
    json::Json rows = json::Json::array();
    for (const BrowserRow& row : build_browser_overview(*state, bridge.get())) rows.push_back(browser_row_json(row));
    return rows;
  };
  QM_CO_ASSIGN_OR_RETURN(json::Json rows, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return rows;
}

}  // namespace qm::app
