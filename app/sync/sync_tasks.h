#pragma once

// The start's steps after the node is bound: the live session table (primed with what the
// clipboard holds), the device work, the node-event task and the "clips:changed" listener.

#include <memory>

#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"

namespace qm::app {

// Fills `running`'s shared run and starts its node-event task with the node's events. The
// program's state and capture record are found in the shell's records; without them the work
// that needs them is skipped.
void start_sync_tasks(RunningSync& running, const std::shared_ptr<SyncLan>& lan,
                      const std::shared_ptr<SyncServiceParts>& parts);

}  // namespace qm::app
