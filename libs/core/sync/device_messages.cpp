#include "core/sync/device_messages.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "core/crypto/blob_files.h"
#include "core/store/clips/capture.h"
#include "core/store/clips/clip_row.h"
#include "core/store/clips/marks.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/file_paths.h"
#include "core/store/library/collections.h"
#include "core/sync/catch_up.h"
#include "core/sync/finish_transfer.h"
#include "core/sync/incoming_transfers.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// The largest file a fetch sends, as its parts can number it.
constexpr std::uint64_t kMaxFetchedFileBytes = 2147483648;

std::optional<PreviewContext> previews_of(SyncRelay& relay) {
  if (!relay.blobs) return std::nullopt;
  return PreviewContext{*relay.blobs, relay.previews};
}

struct Device {
  SyncRelay& relay;
  ClipDatabase& store;
  std::string_view own_id;
  std::string_view id;
  std::string_view name;
  std::uint16_t protocol;
  TimeMs now;
  const ShareSettings& share;

  std::expected<std::optional<FeedEntry>, StoreError> feed_clip(std::string_view key) const;
  void keep_feed(std::shared_ptr<DeviceFeed> feed) const;
  void note_saved(std::string_view key, bool saved, bool pinned) const;
};

std::optional<FeedEntry> entry_of(const DeviceFeed& kept, std::string_view key) {
  auto found = kept.by_key.find(key);
  if (found == kept.by_key.end()) return std::nullopt;
  return kept.feed[found->second];
}

std::shared_ptr<DeviceFeed> index_feed(Feed feed, std::uint16_t protocol, const ShareSettings& share) {
  auto kept = std::make_shared<DeviceFeed>();
  kept->feed = std::move(feed);
  kept->protocol = protocol;
  kept->share = share;
  for (std::size_t i = 0; i < kept->feed.size(); ++i) kept->by_key.try_emplace(kept->feed[i].clip.clip.key, i);
  return kept;
}

// The kept feed answers while it was built for this protocol and these settings; else a feed is
// built (no lock held) and kept.
std::expected<std::optional<FeedEntry>, StoreError> Device::feed_clip(std::string_view key) const {
  {
    std::lock_guard lock(relay.peers_lock);
    auto found = relay.peers.find(id);
    if (found != relay.peers.end() && found->second.feed && found->second.feed->protocol == protocol &&
        found->second.feed->share == share) {
      return entry_of(*found->second.feed, key);
    }
  }
  auto feed = collect_feed_clips(store, own_id, now, share, protocol, previews_of(relay));
  if (!feed) return std::unexpected(feed.error());
  auto kept = index_feed(std::move(*feed), protocol, share);
  auto entry = entry_of(*kept, key);
  keep_feed(std::move(kept));
  return entry;
}

void Device::keep_feed(std::shared_ptr<DeviceFeed> feed) const {
  std::lock_guard lock(relay.peers_lock);
  auto found = relay.peers.find(id);
  if (found != relay.peers.end()) found->second.feed = std::move(feed);
}

// What a pin or save request changed, in the kept entry: the next request of the key sees it.
void Device::note_saved(std::string_view key, bool saved, bool pinned) const {
  std::lock_guard lock(relay.peers_lock);
  auto found = relay.peers.find(id);
  if (found == relay.peers.end() || !found->second.feed) return;
  DeviceFeed& kept = *found->second.feed;
  auto place = kept.by_key.find(key);
  if (place == kept.by_key.end()) return;
  auto& state = kept.feed[place->second].clip.saved;
  if (!saved) {
    state.reset();
  } else if (!state) {
    state = sync::SavedState{std::string(key), pinned, 0, std::nullopt, false};
  } else {
    state->pinned = pinned;
  }
}

bool blank(std::string_view text) {
  const std::u32string points = code_points(text);
  return std::all_of(points.begin(), points.end(), is_white_space);
}

std::optional<sync::RefuseReason> text_refusal(const SyncRelay& relay, std::string_view text) {
  if (blank(text)) return sync::RefuseReason::Failed;
  switch (relay.capture_check ? relay.capture_check(text) : CaptureVerdict::Keep) {
    case CaptureVerdict::Keep:
      return std::nullopt;
    case CaptureVerdict::TooLarge:
      return sync::RefuseReason::TooLarge;
    case CaptureVerdict::Blocked:
      return sync::RefuseReason::Blocked;
  }
  return std::nullopt;
}

std::expected<RelayOutcome, StoreError> receive_text(const Device& device, const std::string& key, std::string text) {
  if (auto reason = text_refusal(device.relay, text)) {
    // Devices before "refused" learn only that the clip arrived; their queue key stays.
    if (device.protocol < 9) {
      RelayOutcome outcome;
      outcome.replies.push_back(sync::Ack{key});
      return outcome;
    }
    return refuse_clip(device.relay, device.id, device.protocol, key, *reason);
  }
  CapturedClip clip;
  clip.kind = ClipKind::Text;
  clip.content = to_bytes(text);
  clip.size_bytes = text.size();
  clip.source_app = "sync:" + std::string(device.id);
  if (!device.name.empty()) clip.source_process = std::string(device.name);
  auto inserted = insert_captured_clip(device.store, std::move(clip), device.store.clock().now_ms());
  if (!inserted) return std::unexpected(inserted.error());
  const Id clip_id = inserted->clip.id;
  RelayOutcome outcome;
  outcome.replies.push_back(sync::Ack{key});
  outcome.clipboard_item = ClipboardItem{ClipboardItem::Text{clip_id, std::move(text)}};
  outcome.clips_changed = true;
  if (take_queue_key(device.relay, device.id, key)) outcome.queue_clip = clip_id;
  return outcome;
}

std::expected<RelayOutcome, StoreError> receive_clip(const Device& device, sync::Clip message) {
  auto& clip = message.clip;
  if (auto* text = std::get_if<sync::TextContent>(&clip.content)) {
    return receive_text(device, clip.key, std::move(text->text));
  }
  if (std::holds_alternative<sync::PictureContent>(clip.content) ||
      std::holds_alternative<sync::FilesContent>(clip.content)) {
    return receive_announced_clip(device.relay, device.id, device.protocol, clip);
  }
  return refuse_clip(device.relay, device.id, device.protocol, clip.key, sync::RefuseReason::Failed);
}

RelayOutcome receive_part_message(const Device& device, const sync::Part& part) {
  PartReceipt receipt = receive_part(device.relay, device.id, device.protocol, part);
  if (!receipt.completed) return std::move(receipt.outcome);
  return finish_transfer(device.relay, device.store, device.id, device.name, device.protocol,
                         std::move(*receipt.completed));
}

std::expected<RelayOutcome, StoreError> catch_up(const Device& device, const sync::CatchUp& request) {
  auto feed = collect_feed_clips(device.store, device.own_id, device.now, device.share, device.protocol,
                                 previews_of(device.relay));
  if (!feed) return std::unexpected(feed.error());
  const std::vector<sync::Clip> clips = feed_clips_to_messages(*feed);
  // The feed is kept as the device's, for the requests that follow.
  std::shared_ptr<DeviceFeed> kept = index_feed(std::move(*feed), device.protocol, device.share);
  const sync::ReceiveFilter own = own_filter(device.share, device.protocol);
  std::optional<std::int64_t> since = request.since;
  ToldFilter told{own.days, own.saved_only, std::nullopt};
  if (device.protocol >= 10) {
    told.masked = own.masked;
    if (request.filter != own) since.reset();
  }
  std::lock_guard lock(device.relay.peers_lock);
  auto found = device.relay.peers.find(device.id);
  if (found == device.relay.peers.end()) return RelayOutcome{};
  PeerState& peer = found->second;
  peer.known_clips = known_clips_from_feed(clips);
  peer.told_filter = told;
  RelayOutcome outcome;
  outcome.replies = catch_up_reply(clips, since, device.protocol, own);
  fill_sent_as(device.relay, device.id, kept->feed, outcome.replies);
  peer.last_clipboard.reset();
  if (auto now = clipboard_state_message(device.relay, peer, kept->feed)) outcome.replies.push_back(std::move(*now));
  peer.feed = std::move(kept);
  return outcome;
}

std::expected<RelayOutcome, StoreError> pin_request(const Device& device, const sync::PinRequest& request) {
  auto entry = device.feed_clip(request.key);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return RelayOutcome{};
  const Id id = (*entry)->clip_id;
  if (request.pinned && !(*entry)->clip.saved) {
    if (auto saved = save_or_forget_many(device.store, std::span(&id, 1), true); !saved) {
      return std::unexpected(saved.error());
    }
  }
  if (auto pinned = set_pinned(device.store, id, request.pinned); !pinned) return std::unexpected(pinned.error());
  device.note_saved(request.key, request.pinned || (*entry)->clip.saved.has_value(), request.pinned);
  RelayOutcome outcome;
  outcome.clips_changed = true;
  return outcome;
}

std::expected<RelayOutcome, StoreError> save_request(const Device& device, const sync::SaveRequest& request) {
  auto entry = device.feed_clip(request.key);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return RelayOutcome{};
  const Id id = (*entry)->clip_id;
  if (!request.saved) {
    if (auto unpinned = set_pinned(device.store, id, false); !unpinned) return std::unexpected(unpinned.error());
  }
  if (auto saved = save_or_forget_many(device.store, std::span(&id, 1), request.saved); !saved) {
    return std::unexpected(saved.error());
  }
  const bool was_pinned = (*entry)->clip.saved && (*entry)->clip.saved->pinned;
  device.note_saved(request.key, request.saved, request.saved && was_pinned);
  RelayOutcome outcome;
  outcome.clips_changed = true;
  return outcome;
}

std::expected<RelayOutcome, StoreError> remove_request(const Device& device, const sync::RemoveRequest& request) {
  auto entry = device.feed_clip(request.key);
  if (!entry) return std::unexpected(entry.error());
  RelayOutcome outcome;
  if (*entry) outcome.remove_clip = (*entry)->clip_id;
  return outcome;
}

RelayOutcome queue_request(const Device& device, const sync::QueueRequest& request) {
  std::lock_guard lock(device.relay.peers_lock);
  auto found = device.relay.peers.find(device.id);
  if (found == device.relay.peers.end()) return {};
  auto& keys = found->second.queue_keys;
  std::erase(keys, request.key);
  keys.push_back(request.key);
  if (keys.size() > kMaxQueueKeys) keys.erase(keys.begin());
  return {};
}

RelayOutcome fetch_failed(const sync::Fetch& request, sync::FetchFailReason reason) {
  RelayOutcome outcome;
  outcome.replies.push_back(sync::FetchFailed{request.key, request.index, reason});
  return outcome;
}

RelayOutcome fetch_file(const sync::Fetch& request, const Clip& clip) {
  std::uint32_t index = 0;
  for (const std::string& path : file_clip_paths(clip.content)) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) continue;  // unreadable: not counted
    if (index++ != request.index) continue;
    if (fs::is_directory(status)) return fetch_failed(request, sync::FetchFailReason::Folder);
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return fetch_failed(request, sync::FetchFailReason::Gone);
    if (size > kMaxFetchedFileBytes) return fetch_failed(request, sync::FetchFailReason::TooLarge);
    RelayOutcome outcome;
    outcome.outgoing_file = OutgoingFile{request.key, request.index, fs::path(path)};
    return outcome;
  }
  return fetch_failed(request, sync::FetchFailReason::Gone);
}

RelayOutcome fetch(const Device& device, const sync::Fetch& request) {
  auto entry = device.feed_clip(request.key);
  if (!entry || !*entry) return fetch_failed(request, sync::FetchFailReason::Gone);
  std::expected<std::optional<Clip>, StoreError> clip;
  {
    auto locked = device.store.lock();
    clip = read_clip(locked.db(), locked.cipher(), id_text((*entry)->clip_id));
  }
  if (!clip || !*clip) return fetch_failed(request, sync::FetchFailReason::Gone);
  if ((*clip)->kind == ClipKind::Files) return fetch_file(request, **clip);
  if ((*clip)->kind == ClipKind::Image && request.index == 0 && (*clip)->blob_path && device.relay.blobs) {
    auto bytes = device.relay.blobs->read_blob(*(*clip)->blob_path);
    if (!bytes || !*bytes) return fetch_failed(request, sync::FetchFailReason::Gone);
    RelayOutcome outcome;
    outcome.outgoing_file = OutgoingFile{request.key, 0, std::move(**bytes)};
    return outcome;
  }
  return fetch_failed(request, sync::FetchFailReason::Gone);
}

}  // namespace

void forget_device_feeds(SyncRelay& relay) {
  std::lock_guard lock(relay.peers_lock);
  for (auto& [id, peer] : relay.peers) peer.feed.reset();
}

std::expected<std::optional<FeedEntry>, StoreError> find_feed_clip(SyncRelay& relay, ClipDatabase& store,
                                                                   std::string_view own_device_id,
                                                                   std::uint16_t protocol, std::string_view key,
                                                                   TimeMs now, const ShareSettings& share) {
  auto feed = collect_feed_clips(store, own_device_id, now, share, protocol, previews_of(relay));
  if (!feed) return std::unexpected(feed.error());
  for (auto& entry : *feed) {
    if (entry.clip.clip.key == key) return std::move(entry);
  }
  return std::nullopt;
}

std::expected<RelayOutcome, StoreError> handle_device_message(SyncRelay& relay, ClipDatabase& store,
                                                              std::string_view own_device_id,
                                                              std::string_view device_id, std::string_view device_name,
                                                              sync::Message message, TimeMs now,
                                                              const ShareSettings& share) {
  std::uint16_t protocol = 0;
  {
    std::lock_guard lock(relay.peers_lock);
    auto found = relay.peers.find(device_id);
    if (found == relay.peers.end()) return RelayOutcome{};
    protocol = found->second.protocol;
  }
  const Device device{relay, store, own_device_id, device_id, device_name, protocol, now, share};
  if (auto* clip = std::get_if<sync::Clip>(&message)) return receive_clip(device, std::move(*clip));
  if (auto* part = std::get_if<sync::Part>(&message)) return receive_part_message(device, *part);
  if (auto* request = std::get_if<sync::CatchUp>(&message)) return catch_up(device, *request);
  if (auto* request = std::get_if<sync::PinRequest>(&message)) return pin_request(device, *request);
  if (auto* request = std::get_if<sync::SaveRequest>(&message)) return save_request(device, *request);
  if (auto* request = std::get_if<sync::Fetch>(&message)) return fetch(device, *request);
  // Removing and queueing came with protocol 7.
  if (protocol >= 7) {
    if (auto* request = std::get_if<sync::RemoveRequest>(&message)) return remove_request(device, *request);
    if (auto* request = std::get_if<sync::QueueRequest>(&message)) return queue_request(device, *request);
  }
  return RelayOutcome{};
}

}  // namespace qm
