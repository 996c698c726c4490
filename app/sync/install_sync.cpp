#include "app/sync/install_sync.h"

#include "app/capture/capture_record.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "app/state/platform_services.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"
#include "core/settings/settings_store.h"
#include "core/sync/sync_start.h"

namespace qm::app {

std::shared_ptr<SyncLan> install_sync(AppState& state, StateStore& records, const AppSettings& settings,
                                      const PolicyReader& policy, std::string_view default_relay_url) {
  auto lan = std::make_shared<SyncLan>();
  if (state.store) reload_paired_devices(*lan->paired_devices, *state.store);
  SyncStartRecord start = sync_start_record(settings, policy, default_relay_url);
  lan->relay_url = std::move(start.relay_address);
  lan->offer_limits = start.share;
  lan->default_relay_url = std::string(default_relay_url);
  records.manage<SyncLan>(lan);
  // The ring reads the settings and the policy afresh at each round.
  auto ring = std::make_shared<WakeRing>();
  ring->store = state.store;
  ring->settings = [settings = state.settings] { return settings ? settings->current_settings() : AppSettings{}; };
  ring->policy = state.platform ? state.platform->policy : nullptr;
  records.manage<WakeRing>(ring);
  return lan;
}

std::shared_ptr<SyncLan> install_sync_with_start(Shell& shell, AppState& state, StateStore& records,
                                                 const AppSettings& settings,
                                                 std::shared_ptr<const PolicyReader> policy, runtime::Runtime& runtime,
                                                 std::string_view default_relay_url,
                                                 std::shared_ptr<sync_lan::P2pTransport> transport) {
  std::shared_ptr<SyncLan> lan = install_sync(state, records, settings, *policy, default_relay_url);
  auto parts = std::make_shared<SyncServiceParts>();
  parts->runtime = &runtime;
  parts->store = state.store;
  parts->settings = [store = state.settings] { return store ? store->current_settings() : AppSettings{}; };
  parts->policy = std::move(policy);
  parts->shell = &shell;
  parts->default_relay_url = std::string(default_relay_url);
  parts->clock = state.clock;
  parts->transport = transport.get();
  parts->transport_owner = std::move(transport);
  parts->app_state = records.find<AppState>();
  parts->capture = records.find<CaptureRecord>();
  if (auto ring = records.find<WakeRing>()) {
    ring->runtime = &runtime;
    parts->wake_ring = ring;
  }
  lan->service_parts = std::move(parts);
  return lan;
}

}  // namespace qm::app
