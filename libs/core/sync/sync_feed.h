#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/id.h"
#include "base/store_error.h"
#include "core/sync/sync_relay.h"
#include "core/sync/sync_start.h"
#include "sync_protocol/messages/message.h"

namespace qm {

class BlobFiles;
class ClipDatabase;

// One offered clip: the "clip" message's payload and the stored clip it came from.
struct FeedEntry {
  Id clip_id;
  sync::Clip clip;
  bool operator==(const FeedEntry&) const = default;
};
using Feed = std::vector<FeedEntry>;

// What a feed needs to offer pictures and files; without it only texts are offered.
struct PreviewContext {
  const BlobFiles& blobs;
  PreviewCache& cache;
};

// The days of unsaved history a device of this protocol is offered.
std::uint32_t feed_history_days(const ShareSettings& share, std::uint16_t protocol);

// What one device is offered: a window of recent unsaved history (at most 100, newest first),
// then the saved clips (pinned first, then newest, numbered 0, 1, 2 ... over those offered).
// Masked clips only to protocol 8 and up with hidden clips on; a clip its source marked
// private, or a hidden one without a reason, never. A clip whose content cannot be offered
// (a picture gone or unreadable, files none of which exist, a stored form that does not read)
// is left out with a debug line. With a context, the preview cache keeps only this feed's pictures.
std::expected<Feed, StoreError> collect_feed_clips(ClipDatabase& store, std::string_view own_device_id, TimeMs now,
                                                   const ShareSettings& share, std::uint16_t protocol,
                                                   std::optional<PreviewContext> previews);

// The feeds of several protocols at once, in their order, each as `collect_feed_clips` gives it:
// the saved clips and the history (of the widest window) are each queried once for all.
std::expected<std::vector<Feed>, StoreError> collect_feeds_for(ClipDatabase& store, std::string_view own_device_id,
                                                               TimeMs now, const ShareSettings& share,
                                                               const std::vector<std::uint16_t>& protocols,
                                                               std::optional<PreviewContext> previews);

// The "clipboardNow" a device is to get for the clipboard state now, given its feed; none below
// protocol 8 or when it was the last one sent. Records the message it gives as the device's last.
// Called with the peer-table lock held; takes the clipboard-state lock.
std::optional<sync::ClipboardNow> clipboard_state_message(SyncRelay& relay, PeerState& peer, const Feed& feed);

// Stores the new state and gives each device that holds its clips (protocol 8 and up) the
// "clipboardNow" it has not had yet. The feeds, one per protocol class, are built with no lock
// held; the peer table is locked only to compare and record.
std::expected<std::vector<std::pair<std::string, sync::ClipboardNow>>, StoreError> broadcast_clipboard_state(
    SyncRelay& relay, ClipDatabase& store, std::string_view own_device_id, const ClipboardState& state, TimeMs now,
    const ShareSettings& share);

// Removes the device's entry; an unfinished transfer's files are deleted.
void forget_peer_session(SyncRelay& relay, std::string_view device_id);

}  // namespace qm
