#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/updates/updates.h"

namespace qm::app {

CommandResult update_status(Call& call) {
  QM_ASSIGN_OR_RETURN(std::shared_ptr<Updates> updates, call.state<Updates>());
  return update_status_json(current_update_status(*updates));
}

}  // namespace qm::app
