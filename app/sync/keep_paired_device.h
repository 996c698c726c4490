#pragma once

// Keeping the device a pairing completed with, on the offering side as on the joining side.

#include <expected>
#include <string>
#include <string_view>

#include "app/sync/sync_service.h"
#include "sync_lan/node/pairing_slot.h"

namespace qm::app {

// The refusal of a device that would take another's place: a translation key the callers show.
inline constexpr std::string_view kAlreadyPaired = "sync.alreadyPaired";

// Stores `device` as a paired device (its row, with a phone's well-formed wake handle), reads the
// paired devices again, logs and emits "sync:paired" {"id","name"}. Refused with kAlreadyPaired
// when its id is stored with another key or its endpoint for another device with another key;
// the store's error text when sealing or a statement failed. Nothing after a failure is done.
std::expected<void, std::string> keep_paired_device(const SyncServiceParts& parts, SyncLan& lan,
                                                    const sync_lan::PairedDevice& device);

}  // namespace qm::app
