#include "app/commands/sync/sync_commands.h"

#include <nlohmann/json.hpp>


#include "app/sync/pairing_offer.h"

namespace qm::app {

CommandResult sync_begin_pairing(Call& call) {
  QM_ASSIGN_OR_RETURN(SyncCall sync, sync_call_of(call));
  QM_ASSIGN_OR_RETURN(SyncView view, begin_pairing_offer(sync.parts, sync.lan));
  return sync_view_json(view);
}

}  // namespace qm::app
