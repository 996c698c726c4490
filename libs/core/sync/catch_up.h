#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/sync/sync_feed.h"
#include "core/sync/sync_relay.h"
#include "sync_protocol/messages/message.h"

namespace qm {

// The feed's "clip" messages, in feed order.
std::vector<sync::Clip> feed_clips_to_messages(const Feed& feed);

// What this desktop tells a device of protocol 10 and up about the clips it is offered.
sync::ReceiveFilter own_filter(const ShareSettings& share, std::uint16_t protocol);

// The answer to "catchUp": the history clips newer than `since` (all without it), oldest first
// (equal times in feed order); from protocol 8, with `since`, the older ones as "masked" only;
// the saved clips; "savedSnapshot"; from 10 "filter"; from 8 "historySnapshot" of every key.
std::vector<sync::Message> catch_up_reply(const std::vector<sync::Clip>& clips, std::optional<std::int64_t> since,
                                          std::uint16_t protocol, const sync::ReceiveFilter& filter);

// What a device that was told `known` needs to hold `fresh`: a whole "clip" for a clip it does
// not have or a history clip copied again, "saved"/"unsaved" and "masked" for what changed, and
// "clipRemoved" for what left the feed (last, sorted by key). A device told nothing yet gets
// every clip. With the known clips that describe `fresh`.
struct DeviceChanges {
  std::vector<sync::Message> messages;
  KnownClips known;
};
DeviceChanges changes_for_device(const KnownClips& known, const std::vector<sync::Clip>& fresh);

// What a device holds once it was sent these clips; a key sent twice is described by its later
// message.
KnownClips known_clips_from_feed(const std::vector<sync::Clip>& clips);

// Sets "sentAs" in the "clip" messages of clips this device itself sent: the key it sent them
// under. Takes the sent-as lock.
void fill_sent_as(SyncRelay& relay, std::string_view device_id, const Feed& feed, std::vector<sync::Message>& messages);

}  // namespace qm
