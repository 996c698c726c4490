#include "app/bridge/install_bridge.h"

#include "app/bridge/bridge_record.h"
#include "app/bridge/browser_connection.h"
#include "app/bridge/connection_threads.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"

namespace qm::app {

namespace {

// The connection handler on a thread of each accepted host program, the browser named by the
// browser process's program file.
void hand_connections_to_the_handler(BridgeParts& parts, const std::shared_ptr<BridgeRecord>& record,
                                     const std::shared_ptr<ConnectionThreads>& threads) {
  if (parts.run_connection || !parts.system) return;
  ConnectionParts connection_parts;
  connection_parts.browser_key_for_pid = [system = *parts.system](std::uint32_t pid) {
    auto path = platform::process_image_path(system, pid);
    return path ? browser_key_of_path(*path) : std::string();
  };
  parts.run_connection = [record, threads, connection_parts](
                             std::unique_ptr<platform::BrowserPipeConnection> connection, const std::string& version) {
    threads->start(std::move(connection), [record, connection_parts, version](platform::BrowserPipeConnection& c) {
      const ConnectionPipe pipe{c, c, [&c] { c.disconnect(); }};
      run_browser_connection(pipe, version, *record, connection_parts);
    });
  };
}

}  // namespace

std::shared_ptr<BridgeRecord> install_bridge(AppState& state, StateStore& records, BridgeParts parts) {
  auto record = std::make_shared<BridgeRecord>();
  auto threads = std::make_shared<ConnectionThreads>();
  hand_connections_to_the_handler(parts, record, threads);
  auto server = std::make_shared<BrowserPipeServer>(record, std::move(parts));
  record->server = server;
  // No new connection once the server is gone; then the running ones end.
  state.run->add_stop_step([server, threads, record]() mutable {
    server.reset();
    threads->stop();
    // The waits for symbols see their requests go and end.
    record->favicons.drop_expired(std::chrono::steady_clock::time_point::max());
    (void)record->favicon_waiters->wait_idle(std::chrono::seconds(1));
  });
  records.manage<BridgeRecord>(record);
  return record;
}

void spawn_browser_bridge(BridgeRecord& record) {
  if (auto server = record.server.lock()) server->start();
}

}  // namespace qm::app
