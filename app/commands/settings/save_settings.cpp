#include "app/commands/settings/settings_commands.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/save_settings_record.h"
#include "app/state/app_state.h"
#include "core/settings/saved_settings.h"
#include "core/settings/settings_reader.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The keys the page changed: settings keys only.
std::expected<std::vector<std::string>, json::Error> read_changed_keys(const json::Node& node) {
  auto keys = json::read_string_list(node);
  if (!keys) return keys;
  for (const std::string& key : *keys)
    if (!is_settings_key(key)) return std::unexpected(json::Error{fmt::format("unknown settings key `{}`", key), {}});
  return keys;
}

}  // namespace

CommandTask save_settings(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  QM_CO_ASSIGN_OR_RETURN(const AppSettings page,
                         call.required("settings", [](const json::Node& node) { return read_settings_from_ui(node); }));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::vector<std::string>> changed, call.optional("changed", read_changed_keys));
  Shell& shell = call.app();
  auto run = [&]() -> CommandResult {
    std::optional<std::span<const std::string>> keys;
    if (changed) keys = std::span<const std::string>(*changed);
    QM_ASSIGN_OR_RETURN(const SettingsPayload view, save_settings_record(shell, *app, *apply, page, keys));
    return settings_payload_json(view);
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
