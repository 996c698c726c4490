#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>


#include "app/sync/pairing_offer.h"

namespace qm::app {

CommandResult sync_cancel_pairing(Call& call) {
  QM_ASSIGN_OR_RETURN(SyncCall sync, sync_call_of(call));
  return sync_view_json(cancel_pairing_offer(*sync.parts, *sync.lan));
}

}  // namespace qm::app
