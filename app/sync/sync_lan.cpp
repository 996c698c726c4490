#include "app/sync/sync_lan.h"

#include "runtime/bounded_channel.h"
#include "sync_lan/discovery/announcement.h"

namespace qm::app {

log::Logger& sync_lan_log() { return log::get("quillmere_lib::sync_lan"); }

RunningSync::RunningSync(std::string id, std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events,
                         sync_lan::SyncNodeOwner owner)
    : device_id(std::move(id)), node_events(std::move(events)), node(std::move(owner)) {}
RunningSync::RunningSync(RunningSync&&) noexcept = default;
RunningSync& RunningSync::operator=(RunningSync&&) noexcept = default;
// The tasks are stopped, the announcement withdrawn, the browse stopped and its responder shut
// down; then the node is released (its tasks stopped), then the channel its events went to.
RunningSync::~RunningSync() {
  node_events_task.abort();
  track_task.abort();
  discovery_task.abort();
  if (announcement) sync_lan::withdraw_announcement(*announcement);
  browse_task.abort();
  if (browser) (void)browser->shutdown();
}

}  // namespace qm::app
