#pragma once

// The sync service's record, registered for the whole run: the paired devices, what the local
// network shows, the running sync, the relay and the limits on what is offered. Each field has a
// lock of its own and no operation holds two, except where the view notes it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "core/store/sync/sync_rows.h"
#include "core/sync/sync_start.h"
#include "runtime/async_mutex.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_handle.h"
#include "sync_lan/node/sync_node.h"

namespace qm::sync_lan {
struct Announcement;
}  // namespace qm::sync_lan
namespace qm::sync_lan::discovery {
class MdnsResponder;
}  // namespace qm::sync_lan::discovery

namespace qm::app {

struct SyncRun;
struct SyncServiceParts;

// The paired devices as last read from the store, in its order; the node reads them through a
// directory that holds this list.
struct PairedDevices {
  mutable std::shared_mutex lock;
  std::vector<PairedDevice> devices;
};

// What a computer on the local network last announced.
struct DiscoveredDevice {
  std::string endpoint_id;
  std::vector<sync_lan::SocketAddress> addresses;  // in the announcement's order
  std::optional<std::string> name;
  bool shows_code = false;
};

// What a running sync owns; dropping it stops sync. Released in its fields' reverse order, so
// the node goes before the device id (the drop order of a stop).
struct RunningSync {
  std::string device_id;
  // The node's events, kept open until their reader joins.
  std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> node_events;
  sync_lan::SyncNodeOwner node;
  // Announces the pairing flag again with the mDNS record (none until the announcement runs),
  // and the flag last announced. Both under the record's running lock.
  std::function<std::expected<void, std::string>(bool on)> announce_pairing;
  bool pairing_announced = false;
  // What the sync tasks share, and the node-event task, which a drop aborts first.
  std::shared_ptr<SyncRun> run;
  runtime::TaskHandle node_events_task;
  // This computer's mDNS registration (none until announced), the responder that browses, and
  // the tasks from the browse to the dials.
  std::shared_ptr<sync_lan::Announcement> announcement;
  std::shared_ptr<sync_lan::discovery::MdnsResponder> browser;
  runtime::TaskHandle browse_task;
  runtime::TaskHandle track_task;
  runtime::TaskHandle discovery_task;

  RunningSync(std::string id, std::unique_ptr<runtime::BoundedReceiver<sync_lan::NodeEvent>> events,
              sync_lan::SyncNodeOwner owner);
  RunningSync(RunningSync&&) noexcept;
  RunningSync& operator=(RunningSync&&) noexcept;
  ~RunningSync();
};

// How the shown code stands, as the page says it.
enum class CodeState : std::uint8_t { Fresh, Replaced, Finished, Expired };

// The pairing this computer offers: the code and link shown, and when the offer began (which
// tells an offer's tasks whether the standing offer is still theirs).
struct PairingOffer {
  std::string code;  // six digits; empty once withdrawn or expired
  std::string url;   // empty once the link secret is withdrawn
  std::string qr;    // the link's QR code as a PNG data URL; empty when none
  TimeMs started_at = 0;
  CodeState code_state = CodeState::Fresh;
};

// The start tasks spawned and not yet over, which the exit waits for before it stops sync: a start
// that went on past the stop would store a running node and tell a shell that is gone. A task
// dropped unrun counts as over. Once the exit has closed them, no start is spawned.
struct SyncStarts {
  std::mutex lock;
  std::condition_variable over;
  int under_way = 0;
  bool closed = false;
};

struct SyncLan {
  static constexpr std::string_view kStateName = "SyncLan";

  std::shared_ptr<PairedDevices> paired_devices = std::make_shared<PairedDevices>();

  // Keyed by the mDNS service instance name, which is the device id.
  std::mutex discovered_lock;
  std::map<std::string, DiscoveredDevice> discovered_devices;

  std::mutex running_lock;
  std::optional<RunningSync> running;

  mutable std::shared_mutex relay_lock;
  std::optional<std::string> relay_url;
  // The relay server the outside-Wi-Fi switch turns on; set at install, read-only after.
  std::string default_relay_url;

  std::mutex offer_lock;
  OfferLimits offer_limits;

  std::atomic<bool> start_failed{false};

  std::mutex pairing_offer_lock;
  std::optional<PairingOffer> pairing_offer;

  // The six-digit codes this computer has tried to join with, for the whole run: a code is tried
  // once unless its device could not be reached.
  std::mutex tried_codes_lock;
  std::set<std::string> tried_pairing_codes;

  // What resuming starts sync with; none while the program has no start for it.
  std::shared_ptr<SyncServiceParts> service_parts;

  // Held for a whole restart of the node, so that two never overlap.
  runtime::AsyncMutex network_lock;

  SyncStarts starts;
};

// The service's log target.
log::Logger& sync_lan_log();

// The node of the running sync, or none while sync does not run.
std::optional<sync_lan::SyncNodeOwner> running_node(SyncLan& lan);

}  // namespace qm::app
