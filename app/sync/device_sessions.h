#pragma once

// The app's side of a device session: registered afresh when the node reports a session, forgotten
// when the device is gone; and every change of the clips worked out per device and sent.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/sync/device_senders.h"
#include "core/sync/sync_feed.h"

namespace qm::app {

struct SyncRun;

// The feed is collected once per change for every device of one class: the flags rise with the
// protocol (above 2, above 7, above 9), so at most four collections however many devices.
struct FeedClass {
  bool above_2 = false;
  bool above_7 = false;
  bool above_9 = false;
  auto operator<=>(const FeedClass&) const = default;
};
FeedClass feed_class_of(std::uint16_t protocol);

// Stamps the device as seen, then registers a fresh live session for it when the node has one
// (the known clips of a device below protocol 2 from its feed) and clears its earlier session's
// work, or forgets its session and work when the node has none; the sync page is refreshed.
void start_device_session(SyncRun& run, const std::string& device_id);

// The classes of the live sessions, each with the protocol its feed is collected for.
std::map<FeedClass, std::uint16_t> live_feed_classes(SyncRelay& peers);

// One feed per class of the live sessions, read with no lock held; the first store error ends it.
std::expected<std::map<FeedClass, Feed>, StoreError> collect_class_feeds(SyncRelay& peers, ClipDatabase& store,
                                                                         std::string_view own_device_id, TimeMs now,
                                                                         const OfferLimits& limits);

// What the change means for each live session, worked out against the class feeds and recorded
// as told: changed clips, the filter from protocol 10, the clipboard state from 8. A session
// whose class has no feed (it came while the feeds were read) is left for the next change.
OutgoingPairs diff_live_sessions(SyncRelay& peers, const std::map<FeedClass, Feed>& feeds, const OfferLimits& limits);

// "clips:changed": the devices' kept feeds are dropped at once; the feeds are collected on the
// blocking pool with no lock held, then the live session table is locked to diff and record, and
// `send_changes` carries the result. Any thread; returns without waiting.
void on_clips_changed(const std::shared_ptr<SyncRun>& run);

// The same work on the calling thread; false when a feed could not be read (nothing is sent).
bool work_out_changes(SyncRun& run);

}  // namespace qm::app
