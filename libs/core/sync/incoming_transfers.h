#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/sync/sync_relay.h"
#include "sync_protocol/messages/message.h"

namespace qm {

// The most a transfer may announce and bring: files in one list, bytes of a list, bytes of a picture.
inline constexpr std::size_t kMaxTransferFiles = 1000;
inline constexpr std::uint64_t kMaxFileListBytes = 4294967296;
inline constexpr std::uint64_t kMaxPictureBytes = 20971520;

// Makes the device's one transfer for the announced picture or file list, ending any earlier one
// of the device without an answer; its first ".part-" file opened. Not started when the list is
// empty, a slot has no digest or the first file cannot be made. A device without an entry
// "starts" a transfer that is dropped, so nothing is answered.
bool start_transfer(SyncRelay& relay, std::string_view device_id, std::string key, const sync::ClipContent& content);

// Creates the ".part-" file of the slot at the transfer's index in the received-files folder and
// a joiner over it expecting the slot's digest.
std::expected<void, std::error_code> open_next_file(SyncRelay& relay, IncomingTransfer& transfer);

// A "clip" announcing a picture or files: checked against its key and the limits, then started;
// nothing is answered until the transfer ends.
RelayOutcome receive_announced_clip(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol,
                                    const sync::SyncClip& clip);

// What one "part" leaves: the outcome to give the device, or a transfer whose every file is in,
// no longer in the device's entry, to be finished.
struct PartReceipt {
  RelayOutcome outcome;
  std::optional<IncomingTransfer> completed;
};

// One "part": joined into the current file, the next file opened when it ends; a part of another
// key or index, a broken part or one past the transfer's limit ends the transfer, its files deleted.
PartReceipt receive_part(SyncRelay& relay, std::string_view device_id, std::uint16_t protocol, const sync::Part& part);

}  // namespace qm
