#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <expected>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/store_error.h"
#include "core/sync/sync_feed.h"
#include "core/sync/sync_relay.h"
#include "core/sync/sync_start.h"
#include "sync_protocol/messages/message.h"

namespace qm {

class ClipDatabase;

// The most queue requests a device may have pending.
inline constexpr std::size_t kMaxQueueKeys = 200;

// A device's feed as it was last built, with the place of each key's first entry.
struct DeviceFeed {
  Feed feed;
  std::map<std::string, std::size_t, std::less<>> by_key;
  std::uint16_t protocol = 0;
  ShareSettings share;
};

// Drops every device's kept feed: called when the store's clips change (a pin or save request's
// own change aside, which the kept entry follows), so the next request that names a clip by key
// finds it in a feed built anew.
void forget_device_feeds(SyncRelay& relay);

// The first clip of the device's feed (as it is offered to this protocol now) with this key;
// none when the feed holds no such clip.
std::expected<std::optional<FeedEntry>, StoreError> find_feed_clip(SyncRelay& relay, ClipDatabase& store,
                                                                   std::string_view own_device_id,
                                                                   std::uint16_t protocol, std::string_view key,
                                                                   TimeMs now, const ShareSettings& share);

// What this desktop does with one message of a paired device (every type but "cancelFetch"): a
// text is stored unless empty or the capture rules forbid it, a picture or file list is received
// in parts, "catchUp" is answered with the feed, pin, save, remove and queue requests take effect
// and a fetch names the file or picture to send. A device without an entry, a type it may not
// send or one this side does not act on gives the empty outcome. Store errors are the result,
// except in a fetch, which answers "gone". No store call is made while a sync lock is held.
// Requests that name a clip by key look it up in the device's kept feed while clips have not
// changed (forget_device_feeds); pin and save requests bring the kept entry's saved state along.
std::expected<RelayOutcome, StoreError> handle_device_message(SyncRelay& relay, ClipDatabase& store,
                                                              std::string_view own_device_id,
                                                              std::string_view device_id, std::string_view device_name,
                                                              sync::Message message, TimeMs now,
                                                              const ShareSettings& share);

}  // namespace qm
