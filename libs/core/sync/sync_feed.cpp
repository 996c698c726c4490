#include "core/sync/sync_feed.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "base/base64.h"
#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/log.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/fitted_preview.h"
#include "core/placeholders/expand_placeholders.h"
#include "core/store/db/image_info.h"
#include "core/store/search/clip_query.h"
#include "sync_protocol/parts/content_digest.h"

namespace qm {
namespace {

log::Logger& feed_log() { return log::get("quillmere_core::sync_feed"); }

constexpr std::uint32_t kPreviewBox = 360;
constexpr std::uint64_t kHistoryLimit = 100;
constexpr std::uint64_t kSavedLimit = 100000;
constexpr TimeMs kDayMs = 86'400'000;
// A device takes at most this many files of one clip; a longer list is not offered.
constexpr std::size_t kMaxOfferedFiles = 1000;

// now minus the days, or none when that falls before any time a clip can carry.
std::optional<TimeMs> days_before(TimeMs now, std::uint32_t days) {
  const TimeMs back = static_cast<TimeMs>(days) * kDayMs;
  if (now - kEarliestTime < back) return std::nullopt;
  return now - back;
}

bool is_offered(const Clip& clip, bool masked_allowed) {
  if (!clip.masked_by) return !clip.masked;
  return !clip.masked_by->is_marked_private() && masked_allowed;
}

std::optional<sync::ClipContent> picture_content(const Clip& clip, const PreviewContext& context) {
  {
    std::lock_guard lock(context.cache.lock);
    auto cached = context.cache.entries.find(clip.id);
    if (cached != context.cache.entries.end()) return cached->second;
  }
  auto info = parse_image_info(clip.content);
  if (!info || !clip.blob_path) {
    feed_log().debug("a picture clip without a readable picture record is not offered");
    return std::nullopt;
  }
  auto bytes = context.blobs.read_blob(*clip.blob_path);
  if (!bytes || !*bytes) {
    feed_log().debug("a picture clip whose picture cannot be read is not offered");
    return std::nullopt;
  }
  auto preview = encode_fitted_preview(**bytes, kPreviewBox, kPreviewBox);
  if (!preview) {
    feed_log().debug("a picture clip whose picture does not decode is not offered");
    return std::nullopt;
  }
  sync::PictureContent picture{sync::PictureFormat::Png, sync::sha256_hex(**bytes), (*bytes)->size(), info->width,
                               info->height, base64_encode(*preview)};
  std::lock_guard lock(context.cache.lock);
  context.cache.entries.insert_or_assign(clip.id, picture);
  return picture;
}

// The text after the last slash or backslash.
std::string file_name_of(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<sync::ClipContent> files_content(const Clip& clip) {
  std::vector<std::string> paths;
  if (auto node = json::parse(clip.content)) {
    if (auto list = json::read_string_list(*node)) paths = std::move(*list);
  }
  if (paths.size() > kMaxOfferedFiles) {
    feed_log().debug("a files clip of {} files is not offered", paths.size());
    return std::nullopt;
  }
  std::string mask;
  std::vector<sync::FileMeta> files;
  for (const auto& path : paths) {
    std::error_code error;
    const auto target = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(target)) {
      mask += '0';
      continue;
    }
    sync::FileMeta meta{file_name_of(path), std::nullopt, std::nullopt};
    if (std::filesystem::is_regular_file(target)) {
      const auto size = std::filesystem::file_size(path, error);
      if (error) {
        mask += '0';
        continue;
      }
      meta.bytes = size;
    } else if (!std::filesystem::is_directory(target)) {
      // A device, pipe or socket has no bytes a device could be sent.
      feed_log().debug("a files clip naming something that is neither a file nor a folder is not offered");
      return std::nullopt;
    }
    mask += '1';
    files.push_back(std::move(meta));
  }
  if (files.empty()) return std::nullopt;
  std::string tagged = clip.content + "\n" + mask;
  return sync::FilesContent{sync::sha256_hex(as_bytes(tagged)), std::move(files)};
}

std::optional<sync::ClipContent> convert(const Clip& clip, const std::optional<PreviewContext>& previews) {
  switch (clip.kind) {
    case ClipKind::Text:
      return sync::TextContent{clip.content};
    case ClipKind::Image:
      if (!previews) return std::nullopt;
      return picture_content(clip, *previews);
    case ClipKind::Files:
      if (!previews) return std::nullopt;
      return files_content(clip);
  }
  return std::nullopt;
}

bool is_template(const Clip& clip) {
  if (clip.kind != ClipKind::Text || !(clip.saved || clip.pinned)) return false;
  if (clip.origin != ClipOrigin::Written && !clip.has_original) return false;
  return !list_placeholders(clip.content).empty();
}

}  // namespace

std::uint32_t feed_history_days(const ShareSettings& share, std::uint16_t protocol) {
  std::uint32_t days = share.history_days;
  if (share.retention_days) days = std::min(days, *share.retention_days);
  if (protocol < 10) days = std::min<std::uint32_t>(days, 7);
  return days;
}

namespace {

// The unsaved history of the last `days`, newest first. A narrower window's history is the part of
// a wider one's that is new enough: both are read newest first up to the same limit, so a clip of
// the narrower window that the wider read left out would be older than all it kept.
std::expected<std::vector<Clip>, StoreError> history_clips(ClipDatabase& store, TimeMs now, const ShareSettings& share,
                                                           std::uint32_t days, std::optional<ClipKind> kind) {
  if (share.saved_only) return std::vector<Clip>{};
  ClipQuery query;
  query.saved = false;
  query.pinned = false;
  query.kind = kind;
  query.since = days_before(now, days);
  query.order = ClipOrder::Newest;
  query.limit = kHistoryLimit;
  return select_clips(store, query);
}

std::expected<std::vector<Clip>, StoreError> saved_clips(ClipDatabase& store, TimeMs now, const ShareSettings& share,
                                                         std::optional<ClipKind> kind) {
  ClipQuery query;
  query.saved = true;
  query.kind = kind;
  if (share.retention_days) query.since = days_before(now, *share.retention_days);
  query.order = ClipOrder::PinnedFirst;
  query.limit = kSavedLimit;
  return select_clips(store, query);
}

// The entries of the clips that can be offered, in their order; saved clips numbered 0, 1, 2 ...
Feed entries_of(const std::vector<Clip>& clips, bool saved, bool masked_allowed, std::string_view own_device_id,
                const std::optional<PreviewContext>& previews) {
  Feed feed;
  std::int64_t order = 0;
  for (const auto& clip : clips) {
    if (!is_offered(clip, masked_allowed)) continue;
    auto content = convert(clip, previews);
    if (!content) continue;
    FeedEntry entry{clip.id, {}};
    entry.clip.clip.key = sync::content_digest(*content);
    entry.clip.clip.origin = std::string(own_device_id);
    entry.clip.clip.copied_at = clip.created_at;
    entry.clip.clip.content = std::move(*content);
    entry.clip.masked = clip.masked || clip.masked_by.has_value();
    if (saved) {
      entry.clip.saved = sync::SavedState{entry.clip.clip.key, clip.pinned, order++, clip.title, is_template(clip)};
    }
    feed.push_back(std::move(entry));
  }
  return feed;
}

// The history entries of a window of `days` out of those of a window at least as wide, in order.
Feed history_within(const Feed& wider, TimeMs now, std::uint32_t days) {
  const std::optional<TimeMs> since = days_before(now, days);
  if (!since) return wider;
  Feed feed;
  for (const auto& entry : wider) {
    if (entry.clip.clip.copied_at >= *since) feed.push_back(entry);
  }
  return feed;
}

// The widest history window among the protocols'.
std::uint32_t widest_days(const ShareSettings& share, const std::vector<std::uint16_t>& protocols) {
  std::uint32_t days = 0;
  for (const std::uint16_t protocol : protocols) days = std::max(days, feed_history_days(share, protocol));
  return days;
}

// Keeps the cached pictures that one of the feeds offers.
void prune_previews(const std::optional<PreviewContext>& previews, const std::vector<const Feed*>& feeds) {
  if (!previews) return;
  std::set<Id> offered;
  for (const Feed* feed : feeds) {
    if (!feed) continue;
    for (const auto& entry : *feed) {
      if (std::holds_alternative<sync::PictureContent>(entry.clip.clip.content)) offered.insert(entry.clip_id);
    }
  }
  std::lock_guard lock(previews->cache.lock);
  std::erase_if(previews->cache.entries, [&](const auto& cached) { return !offered.contains(cached.first); });
}

std::optional<ClipKind> queried_kind(const std::optional<PreviewContext>& previews) {
  if (previews) return std::nullopt;
  return ClipKind::Text;
}

}  // namespace

std::expected<Feed, StoreError> collect_feed_clips(ClipDatabase& store, std::string_view own_device_id, TimeMs now,
                                                   const ShareSettings& share, std::uint16_t protocol,
                                                   std::optional<PreviewContext> previews) {
  const bool masked_allowed = protocol >= 8 && share.hidden_clips;
  const auto kind = queried_kind(previews);
  QM_ASSIGN_OR_RETURN(auto history, history_clips(store, now, share, feed_history_days(share, protocol), kind));
  QM_ASSIGN_OR_RETURN(auto saved, saved_clips(store, now, share, kind));
  Feed feed = entries_of(history, false, masked_allowed, own_device_id, previews);
  Feed saved_entries = entries_of(saved, true, masked_allowed, own_device_id, previews);
  feed.insert(feed.end(), std::make_move_iterator(saved_entries.begin()), std::make_move_iterator(saved_entries.end()));
  prune_previews(previews, {&feed});
  return feed;
}

std::expected<std::vector<Feed>, StoreError> collect_feeds_for(ClipDatabase& store, std::string_view own_device_id,
                                                               TimeMs now, const ShareSettings& share,
                                                               const std::vector<std::uint16_t>& protocols,
                                                               std::optional<PreviewContext> previews) {
  std::vector<Feed> feeds;
  if (protocols.empty()) return feeds;
  const auto kind = queried_kind(previews);
  QM_ASSIGN_OR_RETURN(auto saved, saved_clips(store, now, share, kind));
  // One history read, of the widest window, serves every protocol; the entries, digests and
  // previews, are worked out once for each answer to whether masked clips are offered.
  QM_ASSIGN_OR_RETURN(auto history, history_clips(store, now, share, widest_days(share, protocols), kind));
  std::map<bool, Feed> history_entries;
  std::map<bool, Feed> saved_entries;
  feeds.reserve(protocols.size());
  for (const std::uint16_t protocol : protocols) {
    const bool masked_allowed = protocol >= 8 && share.hidden_clips;
    auto history_part = history_entries.find(masked_allowed);
    if (history_part == history_entries.end())
      history_part =
          history_entries.emplace(masked_allowed, entries_of(history, false, masked_allowed, own_device_id, previews)).first;
    auto saved_part = saved_entries.find(masked_allowed);
    if (saved_part == saved_entries.end())
      saved_part = saved_entries.emplace(masked_allowed, entries_of(saved, true, masked_allowed, own_device_id, previews)).first;
    Feed feed = history_within(history_part->second, now, feed_history_days(share, protocol));
    feed.insert(feed.end(), saved_part->second.begin(), saved_part->second.end());
    feeds.push_back(std::move(feed));
  }
  std::vector<const Feed*> kept;
  for (const auto& feed : feeds) kept.push_back(&feed);
  prune_previews(previews, kept);
  return feeds;
}

std::optional<sync::ClipboardNow> clipboard_state_message(SyncRelay& relay, PeerState& peer, const Feed& feed) {
  if (peer.protocol < 8) return std::nullopt;
  sync::ClipboardNow message{std::nullopt, sync::ClipboardKind::Empty};
  {
    std::lock_guard lock(relay.clipboard_lock);
    switch (relay.clipboard.kind) {
      case ClipboardState::Kind::Clip: {
        message.kind = sync::ClipboardKind::Private;
        auto entry = std::find_if(feed.begin(), feed.end(),
                                  [&](const FeedEntry& e) { return relay.clipboard.clip_id == e.clip_id; });
        if (entry != feed.end() && !entry->clip.masked) {
          message = {entry->clip.clip.key, sync::ClipboardKind::Clip};
        }
        break;
      }
      case ClipboardState::Kind::Private:
        message.kind = sync::ClipboardKind::Private;
        break;
      case ClipboardState::Kind::Empty:
        break;
    }
  }
  if (peer.last_clipboard == message) return std::nullopt;
  peer.last_clipboard = message;
  return message;
}

std::expected<std::vector<std::pair<std::string, sync::ClipboardNow>>, StoreError> broadcast_clipboard_state(
    SyncRelay& relay, ClipDatabase& store, std::string_view own_device_id, const ClipboardState& state, TimeMs now,
    const ShareSettings& share) {
  {
    std::lock_guard lock(relay.clipboard_lock);
    relay.clipboard = state;
  }
  // The devices to tell, by class: below 10 and from 10 on. The feeds are built after the table
  // is let go, so no device's message handling waits for the store or a picture's scaling.
  std::optional<std::uint16_t> older;
  std::optional<std::uint16_t> newer;
  {
    std::lock_guard lock(relay.peers_lock);
    for (const auto& [id, peer] : relay.peers) {
      if (!peer.known_clips || peer.protocol < 8) continue;
      (peer.protocol >= 10 ? newer : older) = peer.protocol;
    }
  }
  std::optional<Feed> older_feed;
  std::optional<Feed> newer_feed;
  const std::optional<PreviewContext> previews =
      relay.blobs ? std::optional<PreviewContext>(PreviewContext{*relay.blobs, relay.previews}) : std::nullopt;
  if (older || newer) {
    // Both classes are protocol 8 and up: their saved clips are the same, only the history
    // window differs, so the saved part is queried and built once.
    const auto kind = queried_kind(previews);
    QM_ASSIGN_OR_RETURN(auto saved, saved_clips(store, now, share, kind));
    Feed saved_entries = entries_of(saved, true, share.hidden_clips, own_device_id, previews);
    // One history read, of the wider window, and its entries serve both classes.
    std::vector<std::uint16_t> protocols;
    for (const auto& protocol : {older, newer}) {
      if (protocol) protocols.push_back(*protocol);
    }
    QM_ASSIGN_OR_RETURN(auto history, history_clips(store, now, share, widest_days(share, protocols), kind));
    Feed history_entries = entries_of(history, false, share.hidden_clips, own_device_id, previews);
    if (older) {
      older_feed = history_within(history_entries, now, feed_history_days(share, *older));
      older_feed->insert(older_feed->end(), saved_entries.begin(), saved_entries.end());
    }
    if (newer) {
      // The newer class's window is the one read (never narrower than the older's): its feed is
      // every entry, moved rather than copied.
      newer_feed = std::move(history_entries);
      newer_feed->insert(newer_feed->end(), std::make_move_iterator(saved_entries.begin()),
                         std::make_move_iterator(saved_entries.end()));
    }
    prune_previews(previews, {older_feed ? &*older_feed : nullptr, newer_feed ? &*newer_feed : nullptr});
  }

  std::vector<std::pair<std::string, sync::ClipboardNow>> messages;
  std::lock_guard lock(relay.peers_lock);
  for (auto& [id, peer] : relay.peers) {
    if (!peer.known_clips || peer.protocol < 8) continue;
    // A device whose session began while the feeds were built gets the state with its catch-up.
    const auto& feed = peer.protocol >= 10 ? newer_feed : older_feed;
    if (!feed) continue;
    if (auto message = clipboard_state_message(relay, peer, *feed)) messages.emplace_back(id, std::move(*message));
  }
  return messages;
}

void forget_peer_session(SyncRelay& relay, std::string_view device_id) {
  std::lock_guard lock(relay.peers_lock);
  auto peer = relay.peers.find(device_id);
  if (peer == relay.peers.end()) return;
  if (peer->second.incoming) discard_incoming_files(*peer->second.incoming);
  relay.peers.erase(peer);
}

}  // namespace qm
