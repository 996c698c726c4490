#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>


#include "app/state/app_state.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/windows/notice/show_toast.h"
#include "base/json/write.h"
#include "app/windows/notice/toast.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

// Where the desktop reads no group policy, every value is absent.
class NoPolicy final : public PolicyReader {
 public:
  PolicyValue policy_value(PolicyValueName) const override { return {}; }
};

}  // namespace

std::expected<SyncCall, std::string> sync_call_of(Call& call) {
  QM_ASSIGN_OR_RETURN(std::shared_ptr<SyncLan> lan, call.state<SyncLan>());
  QM_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, call.state<AppState>());
  auto parts = std::make_shared<SyncServiceParts>();
  parts->runtime = &call.runtime();
  parts->default_relay_url = lan->default_relay_url;
  parts->store = state->store;
  parts->settings = [settings = state->settings] { return settings ? settings->current_settings() : AppSettings{}; };
  parts->policy = state->platform && state->platform->policy ? state->platform->policy
                                                             : std::make_shared<const NoPolicy>();
  Shell& shell = call.app();
  parts->shell = &shell;
  parts->clock = state->clock;
  parts->show_toast = [&shell](std::string key, std::vector<std::pair<std::string, std::string>> args) {
    json::Json values = json::Json::object();
    for (auto& [name, value] : args) values[name] = std::move(value);
    show_toast(shell, Toast{std::move(key), toast_args(std::move(values))});
  };
  return SyncCall{std::move(lan), std::move(parts)};
}

}  // namespace qm::app
