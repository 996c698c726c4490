#pragma once

// The start's local-network half: this computer announced by one mDNS responder, the sync
// service browsed by a second, the devices seen kept in the service's record, and the discovery
// loop dialing the paired ones found.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sync/sync_lan.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/p2p_transport.h"

namespace qm::app {

struct SyncServiceParts;

// The interfaces a node bound at `bound` is announced on: loopback alone when every socket is
// a loopback address (a node a test keeps there), else the local network's interfaces
// (`local_network_interfaces`).
std::vector<std::string> mdns_interfaces_for(const std::vector<sync_lan::SocketAddress>& bound);

// The product's link of a responder: the multicast sockets on `interfaces`; with none, a link
// that reaches nobody.
std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string> open_multicast_link(
    const std::vector<std::string>& interfaces);

// Announces `running`'s node (pairing not offered), browses the sync service and starts the
// browse task, `track_discovered_devices` and `run_discovery_loop` over `running`'s shared run,
// keeping all of it in `running`. A failure is "mDNS: {}" with the responder's text; what was
// made is withdrawn and shut down.
std::expected<void, std::string> start_discovery(RunningSync& running, const std::shared_ptr<SyncLan>& lan,
                                                 const SyncServiceParts& parts);

// Keeps `announcement` in `running`, with the pairing flag announced through it; both under the
// record's running lock.
void keep_announcement(RunningSync& running, sync_lan::Announcement announcement);

// Takes the announcement out of `running` (none when it holds none), and the pairing flag's way
// to it: until it is kept again, a pairing offer announces nothing. Under the running lock.
std::optional<sync_lan::Announcement> take_announcement(RunningSync& running);

}  // namespace qm::app
