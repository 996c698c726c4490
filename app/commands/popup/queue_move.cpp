#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "base/json/error.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

namespace {

// "up" one place towards the front, "down" one towards the end.
std::expected<std::int64_t, json::Error> read_direction(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  if (text == "up") return -1;
  if (text == "down") return 1;
  return std::unexpected(json::unknown_variant(node, {"up", "down"}));
}

}  // namespace

CommandResult queue_move(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t serial, call.required<std::uint64_t>("entry"));
  QM_ASSIGN_OR_RETURN(const std::int64_t offset, call.required("direction", read_direction));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // A move off either end changes nothing and tells nobody.
  if (state->paste_queue) state->paste_queue->queue_move_entry(serial, offset);
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
