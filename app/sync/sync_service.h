#pragma once

// Bringing sync up: this computer's identity, the node over the paired devices, and the running
// sync kept in the service's record.

#include <chrono>
#include <cstdlib>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/sync/sync_lan.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_fwd.h"
#include "sync_lan/discovery/announcement.h"
#include "sync_lan/discovery/mdns_link.h"
#include "sync_lan/node/node_event.h"
#include "sync_lan/node_error.h"
#include "sync_lan/p2p_transport.h"

namespace qm {
class Clock;
struct AppSettings;
class ClipDatabase;
class PolicyReader;
}  // namespace qm
namespace qm::runtime {
class Runtime;
}  // namespace qm::runtime

namespace qm::app {

class Shell;
struct AppState;
struct CaptureRecord;
struct WakeRing;

// This computer's identity with the Noise public key recomputed from the private one.
struct LoadedIdentity {
  SyncIdentity identity;  // the endpoint secret always present
  SyncKey public_key{};
};

// The stored identity (a missing endpoint secret made and stored), or a new one: a version-4 UUID
// as 32 lowercase hex digits and two new keys, written in one upsert. A stored key of the wrong
// length fails without touching the row.
std::expected<LoadedIdentity, std::string> load_or_create_identity(ClipDatabase& store);

// Sixteen random bytes as a version-4 UUID, 32 lowercase hex digits without hyphens.
std::string uuid_v4_hex(const std::array<std::uint8_t, 16>& random);

// The name this computer goes by: `COMPUTERNAME`, or "PC" when it is unset or not UTF-8.
std::string sync_device_name(const char* computer_name = std::getenv("COMPUTERNAME"));

// The node's view of the paired devices: the service's list, scanned in order under its read
// lock, the first match answering.
class PairedDirectory final : public sync_lan::DeviceDirectory {
 public:
  explicit PairedDirectory(std::shared_ptr<PairedDevices> list) : list_(std::move(list)) {}
  std::optional<noise::Key> public_key_of(std::string_view device_id) const override;
  std::optional<std::string> device_id_of_key(const noise::Key& key) const override;
  std::optional<std::string> device_id_of_endpoint(std::string_view endpoint_id) const override;
  std::optional<sync_lan::DeviceAddress> address_of(std::string_view device_id) const override;

 private:
  std::shared_ptr<PairedDevices> list_;
};

// What the node is started with.
struct NodeConfig {
  std::string device_id;
  std::string name;
  SyncKey private_key{};
  SyncKey public_key{};
  SyncKey endpoint_secret{};
  std::optional<std::string> relay_url;
  std::string default_relay_url;
  std::shared_ptr<const sync_lan::DeviceDirectory> directory;
};

struct StartedNode {
  sync_lan::SyncNodeOwner node;
  std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events;
};

// The node bound on `transport` with its event channel (256 events) and its accept loop running.
runtime::Task<std::expected<StartedNode, sync_lan::NodeError>> start_node(runtime::Runtime& runtime,
                                                                          sync_lan::P2pTransport& transport,
                                                                          NodeConfig config);

// What the start reads and where it runs; the settings and policy are read fresh at each use.
struct SyncServiceParts {
  runtime::Runtime* runtime = nullptr;
  sync_lan::P2pTransport* transport = nullptr;  // none: the start is skipped with a log line
  std::shared_ptr<ClipDatabase> store;
  std::function<AppSettings()> settings;
  std::shared_ptr<const PolicyReader> policy;
  Shell* shell = nullptr;
  std::string default_relay_url;
  std::shared_ptr<const Clock> clock;  // none: the system clock
  // Opens the link each of the two mDNS responders runs over (none: the multicast sockets on the
  // interfaces the node is reached on, `mdns_interfaces_for`).
  std::function<std::expected<std::unique_ptr<sync_lan::discovery::MdnsLink>, std::string>()> mdns_link;
  // This computer's address on the local network (none: `local_route_address`).
  std::function<std::optional<std::string>()> route_address;
  // Shows a toast by its key with text arguments (none: nothing is shown).
  std::function<void(std::string key, std::vector<std::pair<std::string, std::string>> args)> show_toast;
  // Keeps `transport` for as long as anything may start sync with it (none when another owns it).
  std::shared_ptr<sync_lan::P2pTransport> transport_owner;
  // The program's records the start stands on, from the start's own records: the shell has them
  // only once the start is over, and the first start may run before that. Unset: looked up in the
  // shell's records.
  std::weak_ptr<AppState> app_state;
  std::weak_ptr<CaptureRecord> capture;
  std::weak_ptr<WakeRing> wake_ring;
};

// Brings sync up once: nothing while it runs already; else the paired devices read, the
// identity, the node, and the running sync stored. The error is the failure's text.
runtime::Task<std::expected<void, std::string>> start_sync_service(std::shared_ptr<SyncLan> lan,
                                                                   std::shared_ptr<SyncServiceParts> parts);

// The start task: `start_failed` cleared, the start, a failure logged and noted, then
// "sync:changed" and a round of the wake ring whatever the outcome.
runtime::Task<void> run_sync_lan(std::shared_ptr<SyncLan> lan, std::shared_ptr<SyncServiceParts> parts);

// Spawns `run_sync_lan` on `parts`'s runtime, counted among the record's starts until its task
// is over. False, with nothing spawned, once the exit has begun or the runtime is shutting down.
bool spawn_sync_start(std::shared_ptr<SyncLan> lan, std::shared_ptr<SyncServiceParts> parts);

// The exit's half of the starts: no new one from now on, and those under way waited for
// (`limit` at most). False when one was still under way at the limit.
bool end_sync_starts(SyncLan& lan, std::chrono::milliseconds limit);

// Keeps the record's discovered devices to what the browse events say and hands each event on
// unchanged, waiting while `forward` is full; ends when the events end or nobody reads `forward`.
runtime::Task<void> track_discovered_devices(runtime::BoundedReceiver<sync_lan::BrowseEvent> events,
                                             std::shared_ptr<SyncLan> lan,
                                             runtime::BoundedSender<sync_lan::BrowseEvent> forward);

// Pausing's half of the record: the running sync dropped, the failed start forgotten, the
// discovered devices cleared.
void stop_sync(SyncLan& lan);

}  // namespace qm::app
