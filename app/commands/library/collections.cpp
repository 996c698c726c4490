#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/library/write_collection.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask collections(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<std::vector<Collection>, std::string> {
    // The store lock is released once the collections are read, before the icons.
    QM_ASSIGN_OR_RETURN(std::vector<Collection> listed, list_collections(*app.store), error_text);
    for (const Collection& collection : listed) request_place_icons(app, collection.places);
    return listed;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Collection> listed, std::move(done));

  auto list = json::Json::array();
  for (const Collection& collection : listed) list.push_back(write_collection(collection));
  co_return list;
}

}  // namespace qm::app
