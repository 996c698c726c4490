#include "app/sync/restart_sync_node.h"

#include "app/sync/pairing_offer.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/task.h"
#include "sync_lan/node/node_endpoint.h"
#include "sync_lan/node/node_reach.h"
#include "sync_lan/p2p_transport.h"

namespace qm::app {

namespace {

enum class RelayMove { Nothing, Rebind, Swap };

RelayMove relay_move(bool endpoint_closed, const sync_lan::RelayChoice& old_relay,
                     const sync_lan::RelayChoice& new_relay) {
  if (endpoint_closed) return RelayMove::Rebind;
  if (old_relay == new_relay) return RelayMove::Nothing;
  if (!old_relay || !new_relay) return RelayMove::Rebind;
  return RelayMove::Swap;
}

// Moves the running node to `relay`; the error is the rebind's.
runtime::Task<std::expected<void, std::string>> move_node(std::shared_ptr<sync_lan::SyncNode> node,
                                                          sync_lan::RelayChoice relay) {
  RelayMove move = RelayMove::Nothing;
  {
    auto rebinding = co_await node->rebind_lock.lock();
    sync_lan::RelayChoice old_relay;
    {
      std::lock_guard lock(node->relay_lock);
      old_relay = std::exchange(node->relay, relay);
    }
    std::shared_ptr<sync_lan::Endpoint> endpoint;
    {
      std::lock_guard lock(node->endpoint_lock);
      endpoint = node->endpoint;
    }
    move = relay_move(!endpoint || endpoint->is_closed(), old_relay, relay);
    if (move == RelayMove::Swap) {
      endpoint->remove_relay(*old_relay);
      endpoint->add_relay(*relay);
    }
  }
  // The rebind takes the rebind lock itself; the network lock keeps other restarts out meanwhile.
  if (move != RelayMove::Rebind) co_return std::expected<void, std::string>{};
  auto rebound = co_await sync_lan::start_sync_node(node, std::move(relay));
  if (!rebound) co_return std::unexpected(rebound.error().text());
  co_return std::expected<void, std::string>{};
}

bool offer_announced(SyncLan& lan) {
  std::lock_guard lock(lan.pairing_offer_lock);
  return lan.pairing_offer &&
         (lan.pairing_offer->code_state == CodeState::Fresh || lan.pairing_offer->code_state == CodeState::Replaced);
}

}  // namespace

std::optional<std::string> relay_setting(const AppSettings& settings, const PolicyReader& policy,
                                         const std::string& default_relay_url) {
  if (settings.sync_outside_wifi && policy.policy_flag(PolicyValueName::kDisableRelay) != true)
    return default_relay_url;
  return std::nullopt;
}

runtime::Task<std::expected<void, std::string>> restart_sync_node(std::shared_ptr<SyncLan> lan,
                                                                  std::shared_ptr<SyncServiceParts> parts,
                                                                  std::shared_ptr<WakeRing> ring) {
  auto restarting = co_await lan->network_lock.lock();
  const AppSettings settings = parts->settings();
  const std::optional<std::string> setting = relay_setting(settings, *parts->policy, parts->default_relay_url);
  {
    std::unique_lock lock(lan->relay_lock);
    lan->relay_url = setting;
  }
  const std::optional<sync_lan::SyncNodeOwner> node = running_node(*lan);
  if (!node) co_return std::expected<void, std::string>{};

  std::expected<void, std::string> result;
  if (auto relay = sync_lan::relay_from_setting(setting); !relay) {
    result = std::unexpected(relay.error().text());
  } else {
    result = co_await move_node(node->node(), std::move(*relay));
  }
  set_pairing_announced(*lan, offer_announced(*lan));
  if (parts->shell) emit_sync_changed(*parts->shell, *lan, parts->settings(), *parts->policy);
  if (ring) spawn_wake_ring(ring);
  co_return result;
}

}  // namespace qm::app
