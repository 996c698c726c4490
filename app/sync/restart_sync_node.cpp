#include "app/sync/restart_sync_node.h"

#include "app/sync/pairing_offer.h"
#include "app/sync/sync_discovery.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/wake_ring.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "runtime/task.h"
#include "sync_lan/discovery/announcement.h"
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

// The running sync's announcement, taken out while sync still runs with `node`.
std::optional<sync_lan::Announcement> take_announcement_of(SyncLan& lan, const std::shared_ptr<sync_lan::SyncNode>& node) {
  std::lock_guard lock(lan.running_lock);
  if (!lan.running || lan.running->node.node() != node) return std::nullopt;
  return take_announcement(*lan.running);
}

// Moves the announcement to the node's endpoint id and port on the blocking pool (it waits and
// sleeps); the announcement comes back unless the job itself failed.
runtime::Task<std::optional<sync_lan::Announcement>> announce_again(runtime::Runtime& runtime,
                                                                    sync_lan::Announcement announcement,
                                                                    std::shared_ptr<sync_lan::SyncNode> node) {
  const std::string endpoint_id = sync_lan::node_endpoint_id(*node);
  const std::uint16_t port = sync_lan::node_local_port(*node);
  auto move = [&] { return sync_lan::update_announcement(std::move(announcement), endpoint_id, port); };
  auto moved = co_await runtime::blocking(runtime, move);
  if (!moved) {
    sync_lan_log().warn("sync: announcing this PC again failed: {}", moved.error());
    co_return std::nullopt;
  }
  if (!moved->result) sync_lan_log().warn("sync: this PC could not be announced again: {}", moved->result.error());
  co_return std::move(moved->announcement);
}

// Puts the announcement back while sync still runs with `node` (withdrawing one stored there
// meanwhile); otherwise gives it back to be withdrawn.
std::optional<sync_lan::Announcement> put_back(SyncLan& lan, const std::shared_ptr<sync_lan::SyncNode>& node,
                                               sync_lan::Announcement announcement) {
  std::optional<sync_lan::Announcement> stored_meanwhile;
  {
    std::lock_guard lock(lan.running_lock);
    if (!lan.running || lan.running->node.node() != node) return announcement;
    stored_meanwhile = take_announcement(*lan.running);
    keep_announcement(*lan.running, std::move(announcement));
  }
  if (stored_meanwhile) sync_lan::withdraw_announcement(std::move(*stored_meanwhile));
  return std::nullopt;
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
  // The announcement follows the node's endpoint id and port; what goes wrong here leaves the
  // result as it is.
  if (std::optional<sync_lan::Announcement> taken = take_announcement_of(*lan, node->node())) {
    std::optional<sync_lan::Announcement> moved =
        co_await announce_again(*parts->runtime, std::move(*taken), node->node());
    if (moved) {
      std::optional<sync_lan::Announcement> apart = put_back(*lan, node->node(), std::move(*moved));
      // A pairing offer meanwhile found no announcement to show its flag through.
      set_pairing_announced(*lan, offer_announced(*lan));
      if (apart) sync_lan::withdraw_announcement(std::move(*apart));
    }
  }
  if (parts->shell) emit_sync_changed(*parts->shell, *lan, parts->settings(), *parts->policy);
  if (ring) spawn_wake_ring(ring);
  co_return result;
}

}  // namespace qm::app
