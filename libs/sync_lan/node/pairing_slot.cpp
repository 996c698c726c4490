#include "sync_lan/node/pairing_slot.h"

#include "runtime/oneshot_channel.h"
#include "runtime/watch_channel.h"

namespace qm::sync_lan {

PairingSlot::Open::Open() = default;
PairingSlot::Open::~Open() = default;
PairingSlot::Open::Open(Open&&) noexcept = default;
PairingSlot::Open& PairingSlot::Open::operator=(Open&&) noexcept = default;

}  // namespace qm::sync_lan
