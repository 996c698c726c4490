#include "app/sync/sync_lan.h"

#include "runtime/bounded_channel.h"

namespace qm::app {

log::Logger& sync_lan_log() { return log::get("quillmere_lib::sync_lan"); }

RunningSync::RunningSync(std::string id, std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events,
                         sync_lan::SyncNodeOwner owner)
    : device_id(std::move(id)), node_events(std::move(events)), node(std::move(owner)) {}
RunningSync::RunningSync(RunningSync&&) noexcept = default;
RunningSync& RunningSync::operator=(RunningSync&&) noexcept = default;
// The node-event task is stopped, then the node released (its tasks stopped), then the channel
// its events went to.
RunningSync::~RunningSync() { node_events_task.abort(); }

}  // namespace qm::app
