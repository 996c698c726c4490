#include "core/sync/catch_up.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace qm {

std::vector<sync::Clip> feed_clips_to_messages(const Feed& feed) {
  std::vector<sync::Clip> clips;
  clips.reserve(feed.size());
  for (const auto& entry : feed) clips.push_back(entry.clip);
  return clips;
}

sync::ReceiveFilter own_filter(const ShareSettings& share, std::uint16_t protocol) {
  return {feed_history_days(share, protocol), share.saved_only, share.hidden_clips};
}

std::vector<sync::Message> catch_up_reply(const std::vector<sync::Clip>& clips, std::optional<std::int64_t> since,
                                          std::uint16_t protocol, const sync::ReceiveFilter& filter) {
  std::vector<sync::Message> reply;
  std::vector<const sync::Clip*> newer;
  for (const auto& clip : clips) {
    if (!clip.saved && (!since || clip.clip.copied_at > *since)) newer.push_back(&clip);
  }
  std::stable_sort(newer.begin(), newer.end(),
                   [](const sync::Clip* a, const sync::Clip* b) { return a->clip.copied_at < b->clip.copied_at; });
  for (const auto* clip : newer) reply.push_back(*clip);
  if (protocol >= 8 && since) {
    for (const auto& clip : clips) {
      if (!clip.saved && clip.clip.copied_at <= *since) reply.push_back(sync::Masked{clip.clip.key, clip.masked});
    }
  }
  sync::SavedSnapshot saved;
  for (const auto& clip : clips) {
    if (!clip.saved) continue;
    reply.push_back(clip);
    saved.keys.push_back(clip.clip.key);
  }
  reply.push_back(std::move(saved));
  if (protocol >= 10) reply.push_back(sync::Filter{filter});
  if (protocol >= 8) {
    sync::HistorySnapshot all;
    for (const auto& clip : clips) all.keys.push_back(clip.clip.key);
    reply.push_back(std::move(all));
  }
  return reply;
}

KnownClips known_clips_from_feed(const std::vector<sync::Clip>& clips) {
  KnownClips known;
  for (const auto& clip : clips) known.insert_or_assign(clip.clip.key, KnownClip{clip.saved, clip.masked, clip.clip.copied_at});
  return known;
}

DeviceChanges changes_for_device(const KnownClips& known, const std::vector<sync::Clip>& fresh) {
  DeviceChanges changes;
  changes.known = known_clips_from_feed(fresh);
  if (known.empty()) {
    changes.messages.assign(fresh.begin(), fresh.end());
    return changes;
  }
  auto& out = changes.messages;
  for (const auto& clip : fresh) {
    const auto found = known.find(clip.clip.key);
    if (found == known.end()) {
      out.push_back(clip);
      continue;
    }
    const KnownClip& told = found->second;
    if (told.saved && !clip.saved) {
      out.push_back(sync::Unsaved{clip.clip.key});
    } else if (clip.saved && told.saved != clip.saved) {
      out.push_back(sync::Saved{*clip.saved});
    } else if (!clip.saved && told.copied_at < clip.clip.copied_at) {
      out.push_back(clip);  // copied again: the whole clip, its masked flag with it
      continue;
    }
    if (told.masked != clip.masked) out.push_back(sync::Masked{clip.clip.key, clip.masked});
  }
  // The known map is ordered by key, bytewise: the removals come out sorted.
  for (const auto& [key, told] : known) {
    if (!changes.known.contains(key)) out.push_back(sync::ClipRemoved{key});
  }
  return changes;
}

void fill_sent_as(SyncRelay& relay, std::string_view device_id, const Feed& feed, std::vector<sync::Message>& messages) {
  std::lock_guard lock(relay.sent_as_lock);
  if (relay.sent_as.empty() || messages.empty()) return;
  std::map<std::string, std::string, std::less<>> sent_as;
  for (const auto& entry : feed) {
    if (auto key = relay.sent_as.find(entry.clip_id, device_id)) sent_as.insert_or_assign(entry.clip.clip.key, std::move(*key));
  }
  if (sent_as.empty()) return;
  for (auto& message : messages) {
    auto* clip = std::get_if<sync::Clip>(&message);
    if (clip == nullptr) continue;
    if (auto found = sent_as.find(clip->clip.key); found != sent_as.end()) clip->clip.sent_as = found->second;
  }
}

}  // namespace qm
