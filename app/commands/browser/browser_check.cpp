#include "app/commands/browser/browser_check.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/bridge/bridge_record.h"
#include "app/commands/browser/browser_commands.h"
#include "app/commands/browser/browser_rows.h"
#include "app/dispatch/call.h"
#include "app/state/app_state.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::string_view kDisableBrowserExtension = "DisableBrowserExtension";

std::string_view finding_text(FindingKind kind) {
  switch (kind) {
    case FindingKind::kPolicy: return "policy";
    case FindingKind::kSwitchedOff: return "switchedOff";
    case FindingKind::kHostMissing: return "hostMissing";
    case FindingKind::kRepaired: return "repaired";
    case FindingKind::kListening: return "listening";
    case FindingKind::kNotListening: return "notListening";
    case FindingKind::kRegistered: return "registered";
    case FindingKind::kNotRegistered: return "notRegistered";
    case FindingKind::kConnected: return "connected";
    case FindingKind::kNotConnected: break;
  }
  return "notConnected";
}

bool host_present(const platform::NativeHost& host) {
  std::error_code error;
  return std::filesystem::is_regular_file(host.host_path, error) && !error;
}

Finding about(FindingKind kind, std::optional<std::string> browser = std::nullopt) {
  return Finding{kind, std::move(browser), std::nullopt, std::nullopt};
}

}  // namespace

bool finding_ok(FindingKind kind) {
  switch (kind) {
    case FindingKind::kRepaired:
    case FindingKind::kListening:
    case FindingKind::kRegistered:
    case FindingKind::kConnected: return true;
    default: return false;
  }
}

json::Json finding_json(const Finding& finding) {
  json::Json out = json::Json::object();
  out["finding"] = finding_text(finding.finding);
  out["ok"] = finding_ok(finding.finding);
  out["browser"] = finding.browser ? json::Json(*finding.browser) : json::Json(nullptr);
  out["profiles"] = finding.profiles ? json::Json(*finding.profiles) : json::Json(nullptr);
  out["version"] = finding.version ? json::Json(*finding.version) : json::Json(nullptr);
  return out;
}

std::expected<std::vector<Finding>, std::string> check_browsers(const AppState& state, BridgeRecord* bridge) {
  static const BrowserSystem kNoSystem;
  const BrowserSystem& system = bridge ? bridge->system : kNoSystem;
  const bool policy = state.policy_set(kDisableBrowserExtension);
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  const std::optional<platform::NativeHost> host = system.native_host ? system.native_host() : std::nullopt;
  if (!host) return std::unexpected(std::string("the app's own path cannot be read"));
  // Under the policy nothing is written, not even a repair.
  const bool repaired = !policy && system.register_native_host && system.register_native_host(*host);
  if (policy) return std::vector<Finding>{about(FindingKind::kPolicy)};

  const std::vector<BrowserRow> rows =
      browser_rows(system.start_menu_browsers ? system.start_menu_browsers() : std::vector<StartMenuBrowser>{},
                   bridge ? bridge->connection_snapshot() : ConnectionRecords{}, settings);
  std::vector<Finding> findings;
  if (!settings.browser_extension_enabled) findings.push_back(about(FindingKind::kSwitchedOff));
  if (!host_present(*host)) findings.push_back(about(FindingKind::kHostMissing));
  if (repaired) findings.push_back(about(FindingKind::kRepaired));
  findings.push_back(about(bridge && bridge->pipe_served ? FindingKind::kListening : FindingKind::kNotListening));
  for (const BrowserRow& row : rows) {
    if (row.support != BrowserSupport::kSupported) continue;
    const auto registration = system.check_registration ? system.check_registration(*host, row.key) : std::nullopt;
    const bool registered = registration && registration->key_registered && registration->manifest_current;
    findings.push_back(about(registered ? FindingKind::kRegistered : FindingKind::kNotRegistered, row.name));
    if (row.profiles >= 1)
      findings.push_back({FindingKind::kConnected, row.name, row.profiles, row.extension_version.value_or("")});
    else
      findings.push_back(about(FindingKind::kNotConnected, row.name));
  }
  return findings;
}

CommandTask browser_check(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const std::shared_ptr<BridgeRecord> bridge = call.app().state().find<BridgeRecord>();
  auto run = [&] { return check_browsers(*state, bridge.get()); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Finding> findings, std::move(done));
  json::Json out = json::Json::array();
  for (const Finding& finding : findings) out.push_back(finding_json(finding));
  co_return out;
}

}  // namespace qm::app
