#include "app/commands/popup/popup_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/store/search/clip_query_json.h"
#include "core/view/popup_query_task.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask query_clips(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(ClipQuery query, call.required("query", read_clip_query));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::uint64_t> text_limit, call.optional<std::uint64_t>("textLimit"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  // `state` keeps the application state alive until the blocking part has finished.
  const AppState& app = *state;
  auto run = [&] {
    const PopupQuerySources sources{.store = *app.store,
                                    .clock = *app.clock,
                                    .assignments_disabled = app.policy_set("DisableAssignments"),
                                    .clipboard = app.clipboard_text};
    return popup_query_task(sources, std::move(query), text_limit);
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<ClipListItem> items, std::move(done));

  auto list = json::Json::array();
  for (const auto& item : items) list.push_back(serialize_clip_list_item(item));
  co_return list;
}

}  // namespace qm::app
