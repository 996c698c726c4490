#include "app/sync/device_sessions.h"

#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "core/store/sync/sync_rows.h"
#include "core/sync/catch_up.h"
#include "core/sync/device_messages.h"
#include "runtime/runtime.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::optional<PreviewContext> previews_of(SyncRelay& peers) {
  if (!peers.blobs) return std::nullopt;
  return PreviewContext{*peers.blobs, peers.previews};
}

// The history clips of a feed: what devices below protocol 2 are offered.
std::vector<sync::Clip> history_of(const Feed& feed) {
  std::vector<sync::Clip> clips;
  for (const auto& entry : feed)
    if (!entry.clip.saved) clips.push_back(entry.clip);
  return clips;
}

}  // namespace

FeedClass feed_class_of(std::uint16_t protocol) { return {protocol > 2, protocol > 7, protocol > 9}; }

void start_device_session(SyncRun& run, const std::string& device_id) {
  ClipDatabase& store = *run.parts->store;
  if (auto seen = mark_sync_device_seen(store, device_id, run.now()); !seen)
    sync_lan_log().debug("sync: a device could not be marked as seen: {}", seen.error().text());
  std::optional<std::uint16_t> version;
  {
    std::lock_guard lock(run.node->session_lock);
    if (auto found = run.node->sessions.find(device_id); found != run.node->sessions.end())
      version = found->second.version;
  }
  if (!version) {
    forget_peer_session(*run.peers, device_id);
    cancel_device_work(*run.work, device_id);
    run.emit_sync_changed();
    return;
  }
  std::optional<KnownClips> known;
  if (*version < 2) {
    auto feed = collect_feed_clips(store, run.own_device_id, run.now(), run.offer_limits(), 0, previews_of(*run.peers));
    if (!feed) {
      sync_lan_log().warn("sync: a session could not start: {}", feed.error().text());
      run.emit_sync_changed();
      return;
    }
    known = known_clips_from_feed(history_of(*feed));
  }
  std::optional<PeerState> replaced;
  {
    std::lock_guard lock(run.peers->peers_lock);
    PeerState fresh;
    fresh.protocol = *version;
    fresh.known_clips = std::move(known);
    auto [entry, added] = run.peers->peers.try_emplace(device_id);
    if (!added) replaced = std::move(entry->second);
    entry->second = std::move(fresh);
  }
  if (replaced) {
    if (replaced->incoming) discard_incoming_files(*replaced->incoming);
    // What the earlier session asked for is not served to this one: its fetches would otherwise
    // stay admitted for good when their server died with the old connection.
    cancel_device_work(*run.work, device_id);
  }
  run.emit_sync_changed();
}

std::map<FeedClass, std::uint16_t> live_feed_classes(SyncRelay& peers) {
  std::map<FeedClass, std::uint16_t> classes;
  std::lock_guard lock(peers.peers_lock);
  for (const auto& [id, peer] : peers.peers) classes.try_emplace(feed_class_of(peer.protocol), peer.protocol);
  return classes;
}

OutgoingPairs diff_live_sessions(SyncRelay& peers, const std::map<FeedClass, Feed>& feeds, const OfferLimits& limits) {
  OutgoingPairs out;
  std::lock_guard lock(peers.peers_lock);
  for (auto& [id, peer] : peers.peers) {
    auto found = feeds.find(feed_class_of(peer.protocol));
    if (found == feeds.end()) continue;
    const Feed& feed = found->second;
    if (peer.protocol < 2) {
      if (!peer.known_clips) continue;
      DeviceChanges changes = changes_for_device(*peer.known_clips, history_of(feed));
      peer.known_clips = std::move(changes.known);
      for (auto& message : changes.messages)
        if (std::holds_alternative<sync::Clip>(message)) out.emplace_back(id, std::move(message));
      continue;
    }
    // A device before its catch-up holds no clips yet: it is told only the filter, and gets the
    // clips and the clipboard with the catch-up's answer.
    if (peer.known_clips) {
      DeviceChanges changes = changes_for_device(*peer.known_clips, feed_clips_to_messages(feed));
      fill_sent_as(peers, id, feed, changes.messages);
      peer.known_clips = std::move(changes.known);
      for (auto& message : changes.messages) out.emplace_back(id, std::move(message));
    }
    if (peer.protocol >= 10) {
      const sync::ReceiveFilter own = own_filter(limits, peer.protocol);
      const ToldFilter told{own.days, own.saved_only, own.masked};
      if (peer.told_filter != told) {
        peer.told_filter = told;
        out.emplace_back(id, sync::Filter{own});
      }
    }
    if (peer.known_clips) {
      if (auto now = clipboard_state_message(peers, peer, feed)) out.emplace_back(id, std::move(*now));
    }
  }
  return out;
}

std::expected<std::map<FeedClass, Feed>, StoreError> collect_class_feeds(SyncRelay& peers, ClipDatabase& store,
                                                                         std::string_view own_device_id, TimeMs now,
                                                                         const OfferLimits& limits) {
  const auto classes = live_feed_classes(peers);
  std::vector<std::uint16_t> protocols;
  for (const auto& [feed_class, protocol] : classes) protocols.push_back(protocol);
  auto collected = collect_feeds_for(store, own_device_id, now, limits, protocols, previews_of(peers));
  if (!collected) return std::unexpected(collected.error());
  std::map<FeedClass, Feed> feeds;
  std::size_t at = 0;
  for (const auto& [feed_class, protocol] : classes) feeds.emplace(feed_class, std::move((*collected)[at++]));
  return feeds;
}

bool work_out_changes(SyncRun& run) {
  const OfferLimits limits = run.offer_limits();
  auto feeds = collect_class_feeds(*run.peers, *run.parts->store, run.own_device_id, run.now(), limits);
  if (!feeds) {
    sync_lan_log().warn("sync: changes could not be read: {}", feeds.error().text());
    return false;
  }
  OutgoingPairs pairs = diff_live_sessions(*run.peers, *feeds, limits);
  if (!pairs.empty()) runtime::spawn(run.runtime(), send_changes(run.node, std::move(pairs)));
  return true;
}

void on_clips_changed(const std::shared_ptr<SyncRun>& run) {
  forget_device_feeds(*run->peers);
  if (run->change_waiting.exchange(true)) return;
  run->runtime().post_blocking([run] {
    std::lock_guard lock(run->changes_lock);
    run->change_waiting = false;
    work_out_changes(*run);
  });
}

}  // namespace qm::app
