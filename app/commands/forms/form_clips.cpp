#include "app/commands/forms/forms_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// A slot's clip as a list item, or null when the slot is empty or its clip cannot be read: the
// slot still shows, as a missing clip.
json::Json form_slot_item(SqliteClipStore& store, const std::optional<Id>& slot, const LocalMoment& moment,
                          PlaceholderContext& page) {
  if (!slot) return nullptr;
  auto clip = store.get_clip(*slot);
  if (!clip || !*clip) return nullptr;
  return serialize_clip_list_item(clip_placeholder_info(**clip, moment.date, moment.seconds_of_day, page));
}

}  // namespace

CommandTask form_clips(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "form"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<json::Json, std::string> {
    auto form = find_form(*app.store, id);
    if (!form) return std::unexpected(form.error().text());
    auto entries = json::Json::array();
    if (!*form) return entries;
    const LocalMoment moment = local_moment(app.clock->now_ms());
    PlaceholderContext page(app.clipboard_text);
    std::uint64_t position = 0;
    for (const auto& slot : (*form)->fields) {
      json::Json entry = json::Json::object();
      entry["position"] = ++position;
      entry["id"] = slot ? json::Json(id_text(*slot)) : json::Json();
      entry["clip"] = form_slot_item(*app.store, slot, moment, page);
      entries.push_back(std::move(entry));
    }
    return entries;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(json::Json entries, std::move(done));
  co_return entries;
}

}  // namespace qm::app
