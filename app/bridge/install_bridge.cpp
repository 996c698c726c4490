#include "app/bridge/install_bridge.h"

#include "app/bridge/bridge_record.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"

namespace qm::app {

std::shared_ptr<BridgeRecord> install_bridge(AppState& state, StateStore& records, BridgeParts parts) {
  auto record = std::make_shared<BridgeRecord>();
  auto server = std::make_shared<BrowserPipeServer>(record, std::move(parts));
  record->server = server;
  state.run->add_stop_step([server]() mutable { server.reset(); });
  records.manage<BridgeRecord>(record);
  return record;
}

void spawn_browser_bridge(BridgeRecord& record) {
  if (auto server = record.server.lock()) server->start();
}

}  // namespace qm::app
