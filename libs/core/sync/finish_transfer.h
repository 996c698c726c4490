#pragma once

#include <cstdint>
#include <string_view>

#include "core/sync/sync_relay.h"

namespace qm {

class ClipDatabase;

// The most pixels a received picture may have, and the most per side its JPEG may be decoded at.
inline constexpr std::uint64_t kMaxReceivedPicturePixels = 64'000'000;
inline constexpr std::uint32_t kMaxReceivedJpegSide = 16384;

// Turns a transfer whose every file is in into a clip. A picture: a JPEG is decoded (only once
// its header names a size within the limits), turned upright by its EXIF orientation and stored
// as PNG; an equal picture already stored is touched instead; with a photo folder the received
// bytes are saved there too. A file list: each file moves into a folder of its own in the
// received-files folder under its safe name, is marked as from the Internet, and is copied into
// the receive folder when one is set. Either way the device gets "ack" (every protocol), the clip
// is offered for the clipboard and remembered as the one this device sent under the key; a
// pending queue key puts it into the paste queue. A picture that does not decode, a file that
// cannot be placed or a store error is refused, its files deleted; a store error is logged.
// Takes the folders and sent-as locks one at a time; holds none while calling the store.
RelayOutcome finish_transfer(SyncRelay& relay, ClipDatabase& store, std::string_view device_id,
                             std::string_view device_name, std::uint16_t protocol, IncomingTransfer transfer);

}  // namespace qm
