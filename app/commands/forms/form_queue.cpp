#include "app/commands/forms/forms_commands.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json missing_at(std::size_t position) {
  json::Json answer = json::Json::object();
  answer["kind"] = "missing";
  answer["field"] = position;
  return answer;
}

// The 1-based position of the first field that cannot be pasted: a clip gone before the first
// empty field, else that empty field; none when every field holds a clip that exists.
std::expected<std::optional<std::size_t>, std::string> first_missing_field(SqliteClipStore& store,
                                                                           const std::vector<std::optional<Id>>& fields) {
  std::size_t empty = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!fields[i]) {
      empty = i;
      break;
    }
  for (std::size_t i = 0; i < empty; ++i) {
    auto clip = store.get_clip(*fields[i]);
    if (!clip) return std::unexpected(clip.error().text());
    if (!*clip) return std::optional<std::size_t>(i + 1);
  }
  if (empty < fields.size()) return std::optional<std::size_t>(empty + 1);
  return std::optional<std::size_t>();
}

}  // namespace

CommandTask form_queue(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "form"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&]() -> std::expected<json::Json, std::string> {
    // One paste from the queue or one form being queued at a time.
    std::lock_guard lock(state->run->queue_paste_lock);
    auto form = find_form(*state->store, id);
    if (!form) return std::unexpected(form.error().text());
    if (!*form) return std::unexpected("form not found");
    const auto& fields = (*form)->fields;
    if (fields.empty()) return missing_at(1);
    auto gap = first_missing_field(*state->store, fields);
    if (!gap) return std::unexpected(gap.error());
    if (*gap) return missing_at(**gap);
    if (!state->paste_queue) return std::unexpected("no paste queue");

    std::vector<Id> clips;
    for (const auto& field : fields)
      if (std::find(clips.begin(), clips.end(), *field) == clips.end()) clips.push_back(*field);
    const BatchStart start = state->paste_queue->queue_start_batch(clips);

    json::Json answer = json::Json::object();
    answer["kind"] = "queued";
    answer["items"] = serialize_queue_view(build_queue_view(*state));
    answer["replaced"] = start.removed;
    return answer;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(json::Json answer, std::move(done));
  co_return answer;
}

}  // namespace qm::app
