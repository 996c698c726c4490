#include "app/commands/popup/query_clips.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/store/search/clip_query_json.h"
#include "core/view/popup_query_task.h"

namespace qm::app {

CommandTask query_clips(Call& call) {
  auto query = call.required("query", read_clip_query);
  if (!query) co_return std::unexpected(std::move(query.error()));
  auto text_limit = call.optional<std::uint64_t>("textLimit");
  if (!text_limit) co_return std::unexpected(std::move(text_limit.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  // `state` keeps the application state alive until the blocking part has finished.
  const AppState& app = **state;
  auto run = [&] {
    const PopupQuerySources sources{.store = *app.store,
                                    .clock = *app.clock,
                                    .assignments_disabled = app.policy_set("DisableAssignments"),
                                    .clipboard = app.clipboard_text};
    return popup_query_task(sources, std::move(*query), *text_limit);
  };
  auto items = co_await runtime::blocking(call.runtime(), run);
  if (!items) co_return task_failed(items.error());
  if (!*items) co_return std::unexpected(std::move(items->error()));

  auto list = json::Json::array();
  for (const auto& item : **items) list.push_back(serialize_clip_list_item(item));
  co_return list;
}

}  // namespace qm::app
