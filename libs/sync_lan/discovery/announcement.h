#pragma once

// This computer's announcement of its sync service on the local network, what browsing the
// service reports, and handing a found paired device to the dialer.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/channels_fwd.h"
#include "runtime/task_fwd.h"
#include "runtime/task_handle.h"
#include "sync_lan/discovery/mdns_responder.h"
#include "sync_lan/node/node_dial.h"
#include "sync_lan/node/sync_node.h"
#include "sync_lan/p2p_transport.h"

namespace qm::sync_lan {

inline constexpr const char* kSyncServiceType = "_quillmere-sync._udp.local.";
inline constexpr std::size_t kMaxAnnouncedName = 63;

// What the running sync keeps of its registration.
struct Announcement {
  std::string full_name;
  std::string instance_name;
  std::string device_name;
  std::string endpoint_id;  // the e last announced
  std::shared_ptr<discovery::MdnsResponder> responder;
  std::uint16_t port = 0;   // the port last announced
  bool pairing = false;     // whether p was last announced
};

struct BrowseEvent {
  enum class Kind { Found, Lost };
  Kind kind = Kind::Found;
  std::string instance_name;
  // Found only:
  std::string endpoint_id;  // empty when the device announced no e
  std::vector<SocketAddress> direct;
  std::optional<std::string> name;
  bool pairing = false;
  bool operator==(const BrowseEvent&) const = default;
};

// `name` cut to at most 63 bytes, never inside a UTF-8 character.
std::string cut_announced_name(std::string_view name);

// The record of this computer's sync service: host "<instance>.local.", the interface addresses
// filled in by the responder, TXT v="10", n, e and, only while offering a pairing, p="1".
std::expected<discovery::ServiceRecord, std::string> service_info(const std::string& instance_name,
                                                                  std::string_view device_name,
                                                                  const std::string& endpoint_id,
                                                                  std::uint16_t port, bool pairing);

struct AnnouncementUpdate {
  Announcement announcement;
  std::expected<void, std::string> result;
};

// Moves the registration to a new endpoint id and port: unregister, wait for the reply (1 s at
// most), 400 ms, register again. Nothing is sent when both are unchanged. Blocks: run it on the
// blocking pool. On failure the old values stay, so a later call tries again.
AnnouncementUpdate update_announcement(Announcement announcement, const std::string& endpoint_id,
                                       std::uint16_t port);

// Unregisters without waiting for the reply and shuts the responder down.
void withdraw_announcement(Announcement announcement);

// The instance name of a full name of the sync service; none for any other form.
std::optional<std::string> sync_instance_name(std::string_view full_name);

// Turns a browse of the sync service into `BrowseEvent`s, leaving out this computer's own, until
// either channel closes.
runtime::Task<void> browse_sync_service(std::string own_device_id,
                                        std::unique_ptr<runtime::BoundedReceiver<discovery::MdnsEvent>> events,
                                        runtime::BoundedSender<BrowseEvent> out);

// The discovery loop's dials: the devices being dialed and each one's task. A dial ends by
// sending its `DialResult` on `finished`; the loop then takes its id out of `dialing`.
struct DialingState {
  std::set<std::string> dialing;
  std::map<std::string, runtime::TaskHandle> tasks;
  std::shared_ptr<runtime::BoundedSender<DialResult>> finished;
};

// Starts a dial of a found paired device, unless it has a live session or is being dialed.
void dial_found_device(DialingState& state, const std::shared_ptr<SyncNode>& node,
                       const std::string& device_id, std::vector<SocketAddress> direct);

}  // namespace qm::sync_lan
