#include "app/startup/sync_wiring.h"

#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/state/run_records.h"
#include "app/sync/install_sync.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {

std::shared_ptr<SyncLan> install_sync_wiring(Shell& app, AppState& state, StateStore& records,
                                             runtime::Runtime& runtime,
                                             const std::optional<platform::QuicTransportOptions>& network) {
  std::shared_ptr<const PolicyReader> policy = state.platform ? state.platform->policy : nullptr;
  if (!policy) return nullptr;
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  std::shared_ptr<sync_lan::P2pTransport> transport;
  if (network) transport = platform::make_quic_transport(runtime, *network);
  std::shared_ptr<SyncLan> lan = install_sync_with_start(app, state, records, settings, policy, runtime, kSyncRelayAddress,
                                                         std::move(transport));
  if (state.run) {
    state.run->add_stop_step([weak = std::weak_ptr(lan)] {
      if (auto held = weak.lock()) stop_sync(*held);
    });
  }
  start_sync(settings, *policy, [&runtime, lan] { runtime::spawn(runtime, run_sync_lan(lan, lan->service_parts)); });
  return lan;
}

}  // namespace qm::app
