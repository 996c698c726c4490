#include "core/capture/system_history_import.h"

#include <algorithm>
#include <set>

#include "base/log.h"
#include "core/assignments/site_key.h"
#include "core/capture/capture_host.h"
#include "core/store/db/clip_content_text.h"
#include "core/capture/site_matching.h"
#include "core/clipboard/content_fingerprint.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/settings/settings_store.h"
#include "core/store/library/collections.h"
#include "core/store/sqlite_clip_store.h"

namespace qm {

namespace {

log::Logger& system_history_log() { return log::get("quillmere_core::system_history"); }
log::Logger& import_command_log() { return log::get("quillmere_lib::commands::windows_history"); }

constexpr std::size_t kMostRichPartBytes = 1'048'576;
constexpr std::uint64_t kMostImportPixels = 64'000'000;
constexpr std::chrono::milliseconds kWriteBackPause{250};

TimeMs import_time_ms(UtcTime at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

TakeoverList unmarked(std::vector<HistoryEntry> entries) {
  TakeoverList list;
  for (HistoryEntry& entry : entries) list.entries.push_back({std::move(entry), false});
  return list;
}

bool has_content(const ContentFingerprint& fingerprint) { return fingerprint.kind != ContentFingerprint::kNothing; }

// Whether the snapshot is worth putting back: text, files or a picture.
bool holds_content(const ClipboardSnapshot& snapshot) {
  return (snapshot.text && !snapshot.text->empty()) || (snapshot.files && !snapshot.files->empty()) ||
         snapshot.picture.has_value();
}

void write_back(SystemHistoryPlatform& history, TakeoverList& list,
                const std::function<void(std::chrono::milliseconds)>& pause,
                std::optional<ContentFingerprint>& last_written) {
  for (const TakeoverEntry& item : list.entries) {
    if (item.pinned) continue;
    const ContentFingerprint fingerprint = fingerprint_of_history_entry(item.entry);
    if (!has_content(fingerprint)) continue;
    if (auto written = history.write_history_entry(item.entry); written) {
      ++list.written_back;
      last_written = fingerprint;
    } else {
      ++list.failed;
      system_history_log().warn("an entry could not be written back to the clipboard history: {}",
                                written.error().text());
    }
    if (pause) pause(kWriteBackPause);
  }
}

// The content an entry is stored with: its text with the rich parts of a size the history keeps,
// else its picture when it decodes within the pixel limit.
std::optional<ClipboardSnapshot> import_content(const HistoryEntry& entry) {
  ClipboardSnapshot snapshot;
  snapshot.captured_at = entry.copied_at;
  if (entry.text && !entry.text->empty()) {
    snapshot.text = *entry.text;
    if (entry.rich) {
      RichParts rich;
      auto fits = [](const std::optional<Bytes>& part) {
        return part && !part->empty() && part->size() <= kMostRichPartBytes;
      };
      if (fits(entry.rich->rtf)) rich.rtf = entry.rich->rtf;
      if (fits(entry.rich->html)) rich.html = entry.rich->html;
      if (!rich.empty()) snapshot.rich = std::move(rich);
    }
    return snapshot;
  }
  if (!entry.picture) return std::nullopt;
  auto decoded = decode_picture_rgba(*entry.picture);
  if (!decoded || static_cast<std::uint64_t>(decoded->width) * decoded->height > kMostImportPixels) return std::nullopt;
  snapshot.picture = ClipboardPicture{"PNG", *entry.picture, decoded->width, decoded->height};
  return snapshot;
}

bool from_excluded_site(const ClipboardSnapshot& snapshot, const AppSettings& settings) {
  if (!snapshot.rich || !snapshot.rich->html) return false;
  const std::string html(snapshot.rich->html->begin(), snapshot.rich->html->end());
  const auto address = html_source_url(html);
  if (!address) return false;
  const auto host = host_of_url(*address);
  return host && site_matches_any(settings.excluded_sites, *host);
}

struct Counts {
  ImportSummary summary;
  std::uint64_t changed = 0;
};

// One entry into the store; a store or payload-file error ends the import.
std::expected<void, StoreError> store_entry(const HistoryImportParts& parts, const TakeoverEntry& item,
                                            std::set<std::string>& pictures_seen, Counts& counts) {
  ImportSummary& summary = counts.summary;
  auto content = import_content(item.entry);
  if (!content) {
    ++summary.skipped;
    return {};
  }
  std::optional<std::string> picture_text;
  if (content->picture)
    picture_text = hash_clip_content("PNG", content->picture->png, content->picture->width, content->picture->height);
  const AppSettings settings = parts.settings.current_settings();
  const PrivacyDecision decision = parts.capture.classify_snapshot(*content, settings);
  if (!decision.keep || from_excluded_site(*content, settings)) {
    ++summary.filtered;
    return {};
  }
  const Id id = Id::random_v4();
  std::optional<std::string> blob;
  if (picture_text) {
    if (!pictures_seen.insert(*picture_text).second) {
      ++summary.skipped;
      return {};
    }
    QM_ASSIGN_OR_RETURN(blob, parts.blobs.write_blob(id, content->picture->png));
  }
  RemovedClip removed;
  Clip& clip = removed.clip;
  clip.id = id;
  clip.kind = picture_text ? ClipKind::Image : ClipKind::Text;
  clip.content = picture_text ? *picture_text : *content->text;
  clip.created_at = import_time_ms(item.entry.copied_at);
  clip.saved = item.pinned;
  clip.masked = decision.masked;
  if (decision.masked) clip.masked_by = decision.mask;
  clip.blob_path = blob;
  clip.size_bytes = picture_text ? content->picture->png.size() : content->text->size();
  removed.rich = content->rich;
  auto inserted = parts.store.restore_clip(removed);
  if (!inserted) {
    if (blob) parts.capture.remove_blob_logged(*blob);
    return std::unexpected(inserted.error());
  }
  if (*inserted) {
    ++summary.imported;
    ++counts.changed;
    if (item.pinned) ++summary.saved;
    return {};
  }
  if (blob) parts.capture.remove_blob_logged(*blob);
  if (!item.pinned) {
    ++summary.skipped;
    return {};
  }
  QM_ASSIGN_OR_RETURN(const auto found, parts.store.find_by_hash(clip.kind, as_bytes(clip.content)));
  std::optional<Clip> existing;
  if (found) {
    QM_ASSIGN_OR_RETURN(existing, parts.store.get_clip(*found));
  }
  if (!existing || existing->saved) {
    ++summary.skipped;
    return {};
  }
  QM_ASSIGN_OR_RETURN(const std::int64_t marked, save_or_forget_many(parts.store, std::span(&existing->id, 1), true));
  if (marked > 0) {
    ++summary.imported;
    ++summary.saved;
    ++counts.changed;
  } else {
    ++summary.skipped;
  }
  return {};
}

std::string status_word(const HistoryError& error) {
  if (error.is_disabled()) return "disabled";
  if (error.is_denied()) return "denied";
  return "failed";
}

}  // namespace

TakeoverList pinned_entries_from_disk(SystemHistoryPlatform& history) {
  std::vector<HistoryEntry> entries = history.windows_history_pinned();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.copied_at < b.copied_at; });
  system_history_log().info("pinned clipboard history entries read from disk: {}", entries.size());
  TakeoverList list = unmarked(std::move(entries));
  for (TakeoverEntry& item : list.entries) item.pinned = true;
  return list;
}

TakeoverList mark_pinned_entries(std::vector<HistoryEntry> listed, const std::vector<HistoryEntry>& remaining) {
  TakeoverList list = unmarked(std::move(listed));
  std::vector<std::optional<ContentFingerprint>> fingerprints(list.entries.size());
  auto fingerprint_at = [&](std::size_t i) -> const ContentFingerprint& {
    if (!fingerprints[i]) fingerprints[i] = fingerprint_of_history_entry(list.entries[i].entry);
    return *fingerprints[i];
  };
  for (const HistoryEntry& kept : remaining) {
    if (!kept.id.empty()) {
      auto same = std::find_if(list.entries.begin(), list.entries.end(),
                               [&](const TakeoverEntry& item) { return !item.pinned && item.entry.id == kept.id; });
      if (same != list.entries.end()) {
        same->pinned = true;
        continue;
      }
    }
    const ContentFingerprint wanted = fingerprint_of_history_entry(kept);
    if (!has_content(wanted)) continue;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      if (list.entries[i].pinned) continue;
      const ContentFingerprint& own = fingerprint_at(i);
      if (has_content(own) && own == wanted) {
        list.entries[i].pinned = true;
        break;
      }
    }
  }
  return list;
}

std::expected<TakeoverList, HistoryError> take_over_history(
    SystemHistoryPlatform& history, bool enabled, const std::function<void(std::chrono::milliseconds)>& pause) {
  if (!enabled) return pinned_entries_from_disk(history);
  auto read = history.windows_history_read();
  if (!read) {
    if (read.error().is_denied()) return std::unexpected(read.error());
    TakeoverList disk = pinned_entries_from_disk(history);
    if (disk.entries.empty()) return std::unexpected(read.error());
    system_history_log().warn("the clipboard history could not be read, its pinned entries come from disk: {}",
                              read.error().text());
    return disk;
  }
  if (read->entries.empty()) return TakeoverList{};
  const std::size_t listed = read->entries.size();
  TakeoverList list;
  bool cleared = false;
  std::optional<ClipboardSnapshot> snapshot;
  if (read->left_out > 0) {
    // Clearing would lose the items the read could not take from the system's history.
    system_history_log().warn(
        "{} clipboard history entries could not be read, so the history is not cleared and nothing is written back",
        read->left_out);
    list = unmarked(std::move(read->entries));
  } else {
    snapshot = history.read_clipboard_snapshot();
    if (auto clear = history.windows_history_clear(); clear) {
      cleared = true;
      auto again = history.windows_history_read();
      if (!again) {
        system_history_log().warn("the cleared clipboard history could not be read again: {}", again.error().text());
        list = mark_pinned_entries(std::move(read->entries), {});
      } else {
        list = mark_pinned_entries(std::move(read->entries), again->entries);
      }
    } else {
      system_history_log().warn("the clipboard history could not be cleared, nothing is written back: {}",
                                clear.error().text());
      list = unmarked(std::move(read->entries));
    }
  }
  std::reverse(list.entries.begin(), list.entries.end());
  if (cleared) {
    std::optional<ContentFingerprint> last_written;
    write_back(history, list, pause, last_written);
    if (snapshot && holds_content(*snapshot) &&
        (list.written_back == 0 || fingerprint_of_snapshot(*snapshot) != last_written)) {
      if (auto restored = history.restore_clipboard_snapshot(*snapshot); !restored)
        system_history_log().warn("the clipboard could not be put back after the takeover: {}", restored.error().text());
    }
  }
  const auto pinned = std::ranges::count_if(list.entries, &TakeoverEntry::pinned);
  system_history_log().info("clipboard history read: {} entries, {} pinned, {} written back, {} failed", listed, pinned,
                            list.written_back, list.failed);
  return list;
}

HistoryImportOutcome windows_history_import_task(const HistoryImportParts& parts) {
  auto taken = take_over_history(parts.history, parts.history_enabled, parts.pause);
  if (!taken) {
    import_command_log().info("the Windows clipboard history was not taken over: {}", taken.error().text());
    ImportSummary summary;
    summary.status = status_word(taken.error());
    return {summary, 0};
  }
  if (taken->written_back > 0 || taken->failed > 0) parts.capture.publish_capture_status(std::nullopt, false);
  Counts counts;
  std::set<std::string> pictures_seen;
  for (const bool pinned_pass : {true, false}) {
    for (const TakeoverEntry& item : taken->entries) {
      if (item.pinned != pinned_pass) continue;
      if (auto stored = store_entry(parts, item, pictures_seen, counts); !stored)
        return {std::unexpected(stored.error().text()), counts.changed};
    }
  }
  if (auto retention = parts.capture.apply_retention(parts.settings.current_settings().max_clips); !retention)
    import_command_log().warn("retention after the takeover failed: {}", retention.error().text());
  const ImportSummary& s = counts.summary;
  import_command_log().info("Windows clipboard history taken over: {} imported ({} saved), {} skipped, {} filtered",
                            s.imported, s.saved, s.skipped, s.filtered);
  return {s, counts.changed};
}

HistoryStatus windows_history_status_task(SystemHistoryPlatform& history, bool enabled) {
  HistoryStatus status{enabled, std::nullopt};
  if (!enabled) {
    status.count = static_cast<std::uint32_t>(std::min<std::size_t>(history.windows_history_pinned().size(), 0xFFFFFFFFu));
    return status;
  }
  auto read = history.windows_history_read();
  if (read) {
    status.count = static_cast<std::uint32_t>(std::min<std::size_t>(read->entries.size(), 0xFFFFFFFFu));
  } else if (read.error().is_disabled()) {
    system_history_log().warn("the clipboard history reads as off although the registry says it is on");
  } else {
    system_history_log().info("the clipboard history could not be counted: {}", read.error().text());
  }
  return status;
}

}  // namespace qm
