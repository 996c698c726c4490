#pragma once

// Turning what the local network shows into dials: paired devices found there are dialed at once
// and every 15 s, paired computers also over the relay while one may be used, and a computer
// that keeps refusing because it no longer knows this one is removed here too.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/sync/sync_lan.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_fwd.h"
#include "sync_lan/discovery/announcement.h"

namespace qm::app {

struct SyncRun;

inline constexpr std::chrono::milliseconds kRedialInterval{15000};
// A computer is removed after this many refusals spanning at least `kRefusalSpan`.
inline constexpr unsigned kRefusalsToRemove = 3;
inline constexpr std::chrono::milliseconds kRefusalSpan{30000};

// The ids, in list order, of the paired computers whose endpoint id is not empty.
std::vector<std::string> paired_computers_with_endpoint(const PairedDevices& list);

// `addresses` with every IPv4 address before the IPv6 ones, each family in the order given.
std::vector<sync_lan::SocketAddress> ipv4_first(std::vector<sync_lan::SocketAddress> addresses);

// Runs until `events` closes: found paired devices dialed, a timer at once and every 15 s that
// dials the found ones again (and, with a relay, the paired computers not found), and each
// dial's end looked at. Only the other device's own "not paired" counts as a refusal.
runtime::Task<void> run_discovery_loop(std::shared_ptr<SyncRun> run,
                                       runtime::BoundedReceiver<sync_lan::BrowseEvent> events);

}  // namespace qm::app
