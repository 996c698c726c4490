#pragma once

// Offering a pairing: the six-digit code, the link and its QR code the sync page shows for five
// minutes, followed while the node's responder replaces or withdraws them, and the device that
// completes the pairing kept.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "runtime/channels_fwd.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node/pairing_slot.h"
#include "sync_protocol/pairing/pairing_code.h"

namespace qm::app {

// How long an offer stands without a pairing.
inline constexpr std::chrono::seconds kPairingOfferLife{300};

// The address this computer's route to the local network leaves from, as text: the local side
// of a UDP socket connected (nothing is sent) to 192.0.2.1 port 9. None without a usable route.
std::optional<std::string> local_route_address();

// The link as a QR code, "data:image/png;base64," and the PNG; empty when the link does not fit.
std::string pairing_qr(std::string_view link);

// Announces the pairing flag with the running sync's mDNS record when it differs from the flag
// last announced; a failure is logged and the old flag kept, so that a later call tries again.
void set_pairing_announced(SyncLan& lan, bool on);

// Closes the node's pairing slot; what it held goes after the lock, which ends the offer's tasks.
void close_pairing_slot(sync_lan::SyncNode& node);

// A new offer in place of any standing one: its code and link, the node's slot opened with them,
// the pairing flag announced and the offer's three tasks started; "sync:changed" and the view.
// "sync is not running" (nothing changed, nothing emitted) without a running node.
std::expected<SyncView, std::string> begin_pairing_offer(const std::shared_ptr<SyncServiceParts>& parts,
                                                         const std::shared_ptr<SyncLan>& lan);

// The offer withdrawn, the slot closed and the flag off; "sync:changed" and the view.
SyncView cancel_pairing_offer(const SyncServiceParts& parts, SyncLan& lan);

// The offer's tasks, each ending once its offer is gone. `started_at` names the offer.
// Shows each new shown code (or its withdrawal) on the offer.
runtime::Task<void> follow_shown_code(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                      TimeMs started_at, runtime::WatchReceiver<std::optional<std::string>> shown);
// Shows the link and QR code of each new link secret, or none once it is withdrawn.
runtime::Task<void> follow_link_code(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                     TimeMs started_at,
                                     runtime::WatchReceiver<std::optional<sync_protocol::PairingCode>> link,
                                     std::string device_id, std::weak_ptr<sync_lan::SyncNode> node);
// The offer's end: a paired device kept (the responder told whether on `kept`) and the offer
// removed, a failure logged, or at the deadline the offer marked expired and the slot closed.
runtime::Task<void> await_pairing_outcome(std::shared_ptr<SyncServiceParts> parts, std::shared_ptr<SyncLan> lan,
                                          TimeMs started_at, std::uint64_t generation,
                                          std::weak_ptr<sync_lan::SyncNode> node,
                                          runtime::OneshotReceiver<sync_lan::PairingOutcome> outcome,
                                          runtime::OneshotSender<bool> kept);

}  // namespace qm::app
