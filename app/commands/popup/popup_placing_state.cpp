#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_placing_state(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  QM_ASSIGN_OR_RETURN(const core::PlacingSession session, placing_snapshot(*popup));
  const core::PlacingState state = core::build_placing_state(placing_screen(*popup), session, queue_placement_own(*popup));
  json::Json answer = placing_state_json(state);
  try {
    (void)answer.dump();  // a monitor name that is no UTF-8 cannot be sent
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return answer;
}

}  // namespace qm::app
