#pragma once

// Bringing the running node in line with the outside-Wi-Fi switch.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "runtime/task_fwd.h"

namespace qm {
struct AppSettings;
class PolicyReader;
}  // namespace qm

namespace qm::app {

struct SyncLan;
struct SyncServiceParts;
struct WakeRing;

// The relay setting: the default relay while `syncOutsideWifi` is on and the policy does not
// disable the relay; else none.
std::optional<std::string> relay_setting(const AppSettings& settings, const PolicyReader& policy,
                                         const std::string& default_relay_url);

// Puts the relay setting of the current settings in the record and, while sync runs, moves the
// node to it: switching the relay on or off (or a closed endpoint) rebinds the node, which ends
// its sessions and keeps its endpoint id; another relay is swapped on the endpoint; the same one
// changes nothing. The announcement then follows the node's endpoint id and port on the
// blocking pool (untouched while both hold), the pairing flag is announced again, "sync:changed"
// and a wake ring round (`ring` may be null). Restarts wait for each other. The error is the
// refused relay's or the failed rebind's text; the node keeps the new relay choice then. A
// failed move of the announcement is logged and never the restart's error.
runtime::Task<std::expected<void, std::string>> restart_sync_node(std::shared_ptr<SyncLan> lan,
                                                                  std::shared_ptr<SyncServiceParts> parts,
                                                                  std::shared_ptr<WakeRing> ring);

}  // namespace qm::app
