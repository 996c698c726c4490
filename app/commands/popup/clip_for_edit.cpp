#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<nlohmann::ordered_json, std::string> read_for_edit(SqliteClipStore& store, const Id& id) {
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, store.get_clip(id), error_text);
  if (!clip) return std::unexpected(std::string("clip not found"));
  if (clip->masked || clip->kind != ClipKind::Text) return std::unexpected(std::string("clip cannot be edited"));
  QM_ASSIGN_OR_RETURN(const auto original, store.original_content(id), error_text);
  nlohmann::ordered_json out{{"text", clip->content}, {"original", nullptr}};
  if (original) out["original"] = original->content;
  return out;
}

}  // namespace

CommandTask clip_for_edit(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return read_for_edit(*state->store, id); });
  QM_CO_ASSIGN_OR_RETURN(auto read, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(nlohmann::ordered_json answer, std::move(read));
  co_return answer;
}

}  // namespace qm::app
