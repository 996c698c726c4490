#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/assignments/key_text.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json write_sources(const ClipSourceStatistics& statistics) {
  json::Json apps = json::Json::array();
  for (const auto& [name, count] : statistics.apps) {
    json::Json entry = json::Json::object();
    entry["name"] = name;
    // The key of the program's icon in the pages' cache.
    std::string icon = key_lower(name);
    entry["iconId"] = icon.empty() ? json::Json() : json::Json(std::move(icon));
    entry["count"] = count;
    apps.push_back(std::move(entry));
  }
  json::Json sites = json::Json::array();
  for (const auto& [domain, count] : statistics.sites) {
    json::Json entry = json::Json::object();
    entry["domain"] = domain;
    entry["count"] = count;
    sites.push_back(std::move(entry));
  }
  json::Json out = json::Json::object();
  out["apps"] = std::move(apps);
  out["sites"] = std::move(sites);
  out["written"] = statistics.written;
  out["windowsHistory"] = statistics.windows_history;
  return out;
}

}  // namespace

CommandTask library_sources(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::optional<bool> saved, call.optional<bool>("saved"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> collection_arg, call.optional<std::string>("collection"));
  SourceStatisticsFilter filter{.saved_only = saved.value_or(false), .collection_id = std::nullopt};
  if (collection_arg) {
    QM_CO_ASSIGN_OR_RETURN(filter.collection_id, parse_id_argument("collection", *collection_arg));
  }
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return clip_source_statistics(*state->store, filter); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const ClipSourceStatistics statistics, std::move(done), error_text);
  co_return write_sources(statistics);
}

}  // namespace qm::app
