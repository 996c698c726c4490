#include "app/startup/sync_wiring.h"

#include <chrono>
#include <cstdlib>
#include <future>

#include "app/capture/capture_record.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/state/run_records.h"
#include "app/sync/device_senders.h"
#include "app/sync/install_sync.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "sync_lan/node/sync_node.h"

namespace qm::app {

namespace {

runtime::Task<void> close_endpoint(std::shared_ptr<sync_lan::Endpoint> endpoint, std::shared_ptr<std::promise<void>> done) {
  co_await endpoint->close();
  done->set_value();
}

// Ends the running sync at the exit. Every start still under way ends first, the program's own
// and those sync's commands spawned: it would otherwise store a running node after the stop and
// tell the shell of it once the shell is gone. The node's release closes its endpoint in the
// background; here it is closed and waited for (2 s at most), so that no task still waits on it
// once the runtime ends with the process.
void stop_sync_at_exit(SyncLan& lan, runtime::Runtime& runtime) {
  if (!end_sync_starts(lan, std::chrono::seconds(10))) sync_lan_log().warn("sync's start had not ended 10 s into the exit");
  std::shared_ptr<sync_lan::Endpoint> endpoint;
  if (const auto node = running_node(lan)) {
    std::lock_guard lock(node->node()->endpoint_lock);
    endpoint = node->node()->endpoint;
  }
  stop_sync(lan);
  if (!endpoint) return;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> closed = done->get_future();
  if (runtime::spawn(runtime, close_endpoint(std::move(endpoint), std::move(done))))
    (void)closed.wait_for(std::chrono::seconds(2));
}

}  // namespace

std::shared_ptr<SyncLan> install_sync_wiring(Shell& app, AppState& state, StateStore& records,
                                             runtime::Runtime& runtime,
                                             const std::optional<platform::QuicTransportOptions>& network,
                                             const std::optional<std::string>& relay) {
  std::shared_ptr<const PolicyReader> policy = state.platform ? state.platform->policy : nullptr;
  if (!policy) return nullptr;
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  std::shared_ptr<sync_lan::P2pTransport> transport;
  if (network) transport = platform::make_quic_transport(runtime, *network);
  std::shared_ptr<SyncLan> lan = install_sync_with_start(app, state, records, settings, policy, runtime,
                                                         relay ? std::string_view(*relay) : kSyncRelayAddress,
                                                         std::move(transport));
  if (auto capture = records.find<CaptureRecord>(); capture && capture->host)
    add_sync_clipboard_listener(*capture->host, lan);
  start_sync(settings, *policy, [lan] { (void)spawn_sync_start(lan, lan->service_parts); });
  if (state.run) {
    state.run->add_stop_step([weak = std::weak_ptr(lan), &runtime] {
      if (auto held = weak.lock()) stop_sync_at_exit(*held, runtime);
    });
  }
  return lan;
}

platform::QuicTransportOptions SyncNetworkSwitches::transport() const {
  platform::QuicTransportOptions options;
  if (address) options.bind_ip = *address;
  options.relay_trust_file = relay_trust_file;
  return options;
}

SyncNetworkSwitches sync_network_switches() {
  const auto named = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
  return {named("QUILLMERE_SYNC_ADDRESS"), named("QUILLMERE_SYNC_RELAY"),
          named("QUILLMERE_SYNC_RELAY_TRUST").value_or(std::string())};
}

}  // namespace qm::app
