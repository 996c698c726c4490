#include "app/sync/sync_discovery.h"

#include <algorithm>
#include <utility>

#include "app/sync/discovery_loop.h"
#include "app/sync/sync_run.h"
#include "app/sync/sync_service.h"
#include "runtime/bounded_channel.h"
#include "runtime/task.h"
#include "runtime/task_handle.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/dns_sd_responder.h"
#include "sync_lan/discovery/multicast_link.h"

namespace qm::app {

namespace {

using sync_lan::discovery::DnsSdResponder;
using sync_lan::discovery::MdnsLink;

std::unexpected<std::string> mdns_failure(const std::string& text) { return std::unexpected("mDNS: " + text); }

bool is_loopback(const std::string& ip) { return ip.starts_with("127.") || ip == "::1"; }

std::expected<std::shared_ptr<DnsSdResponder>, std::string> make_responder(const SyncServiceParts& parts,
                                                                           const std::vector<std::string>& interfaces) {
  auto link = parts.mdns_link ? parts.mdns_link() : open_multicast_link(interfaces);
  if (!link) return std::unexpected(link.error());
  return std::make_shared<DnsSdResponder>(std::move(*link));
}

// Announces the pairing flag again with the rest of the record unchanged.
std::function<std::expected<void, std::string>(bool)> pairing_announcer(std::shared_ptr<sync_lan::Announcement> a) {
  return [a](bool on) -> std::expected<void, std::string> {
    auto record = sync_lan::service_info(a->instance_name, a->device_name, a->endpoint_id, a->port, on);
    if (!record) return std::unexpected(record.error());
    if (auto registered = a->responder->register_service(std::move(*record)); !registered) return registered;
    a->pairing = on;
    return {};
  };
}

}  // namespace

std::vector<std::string> mdns_interfaces_for(const std::vector<sync_lan::SocketAddress>& bound) {
  const bool loopback_only = !bound.empty() && std::all_of(bound.begin(), bound.end(), [](const auto& socket) {
    return is_loopback(socket.ip);
  });
  if (loopback_only) return {"lo"};
  return sync_lan::discovery::local_network_interfaces();
}

std::expected<std::unique_ptr<MdnsLink>, std::string> open_multicast_link(const std::vector<std::string>& interfaces) {
  auto link = sync_lan::discovery::MulticastLink::open(interfaces);
  if (!link) return std::unexpected(link.error());
  return std::unique_ptr<MdnsLink>(std::move(*link));
}

std::expected<void, std::string> start_discovery(RunningSync& running, const std::shared_ptr<SyncLan>& lan,
                                                 const SyncServiceParts& parts) {
  const auto node = running.node.node();
  const std::string name = sync_lan::own_device_info(*node).name;
  const std::string endpoint_id = sync_lan::node_endpoint_id(*node);
  const std::uint16_t port = sync_lan::node_local_port(*node);

  std::vector<sync_lan::SocketAddress> bound;
  {
    std::lock_guard lock(node->endpoint_lock);
    if (node->endpoint) bound = node->endpoint->sockets();
  }
  const auto interfaces = mdns_interfaces_for(bound);

  auto announcer = make_responder(parts, interfaces);
  if (!announcer) return mdns_failure(announcer.error());
  auto record = sync_lan::service_info(running.device_id, name, endpoint_id, port, false);
  if (!record) return mdns_failure(record.error());
  const std::string full_name = record->full_name();
  if (auto registered = (*announcer)->register_service(std::move(*record)); !registered)
    return mdns_failure(registered.error());
  sync_lan::Announcement announcement{full_name, running.device_id, name, endpoint_id, *announcer, port, false};

  auto browser = make_responder(parts, interfaces);
  auto browsing = browser ? (*browser)->browse(sync_lan::kSyncServiceType)
                          : std::expected<std::unique_ptr<runtime::BoundedReceiver<sync_lan::discovery::MdnsEvent>>,
                                          std::string>(std::unexpected(browser.error()));
  if (!browsing) {
    sync_lan::withdraw_announcement(std::move(announcement));
    return mdns_failure(browsing.error());
  }

  runtime::Runtime& rt = *parts.runtime;
  auto found = runtime::make_bounded_channel<sync_lan::BrowseEvent>(sync_lan::discovery::kBrowseEventCapacity);
  auto forward = runtime::make_bounded_channel<sync_lan::BrowseEvent>(sync_lan::discovery::kBrowseEventCapacity);
  running.browse_task = runtime::spawn_abortable(
      rt, sync_lan::browse_sync_service(running.device_id, std::move(*browsing), std::move(found.sender)));
  running.track_task =
      runtime::spawn_abortable(rt, track_discovered_devices(std::move(found.receiver), lan, std::move(forward.sender)));
  if (running.run)
    running.discovery_task = runtime::spawn_abortable(rt, run_discovery_loop(running.run, std::move(forward.receiver)));
  running.browser = std::move(*browser);
  keep_announcement(running, std::move(announcement));
  return {};
}

void keep_announcement(RunningSync& running, sync_lan::Announcement announcement) {
  running.announcement = std::make_shared<sync_lan::Announcement>(std::move(announcement));
  running.announce_pairing = pairing_announcer(running.announcement);
}

std::optional<sync_lan::Announcement> take_announcement(RunningSync& running) {
  running.announce_pairing = nullptr;
  std::shared_ptr<sync_lan::Announcement> taken = std::exchange(running.announcement, nullptr);
  if (!taken) return std::nullopt;
  return std::move(*taken);
}

}  // namespace qm::app
