#include "app/paste/clip_resolution.h"

#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/clipboard/clip_platform.h"
#include "core/crypto/blob_files.h"
#include "core/placeholders/clip_placeholders.h"
#include "core/store/db/file_paths.h"
#include "core/store/db/image_info.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"

namespace qm::app {

namespace {

log::Logger& resolution_log() { return log::get("quillmere_lib::commands::popup"); }

// The clipboard placeholder's value for one resolution: read once, on first ask, and kept.
class ClipboardPlaceholderSource {
 public:
  explicit ClipboardPlaceholderSource(PasteRecord& paste) : paste_(paste) {}

  ClipboardReader reader() {
    return [this]() -> std::optional<std::string> {
      if (!read_) read_ = read_clipboard_for_placeholder(paste_);
      if (!*read_) return std::nullopt;
      handed_ = (*read_)->clip;
      return (*read_)->text;
    };
  }
  // The clip whose text was handed to the expansion.
  std::optional<Id> handed() const { return handed_; }

 private:
  PasteRecord& paste_;
  std::optional<std::optional<PlaceholderClipboard>> read_;
  std::optional<Id> handed_;
};

PasteContent text_content(PasteRecord& paste, const Clip& clip, bool with_formats, std::optional<std::string> expanded) {
  if (expanded) return paste_content::Text{std::move(*expanded)};
  if (!with_formats) return paste_content::Text{clip.content};
  auto rich = paste.state->store->rich_formats(clip.id);
  if (!rich) {
    resolution_log().warn("formatting of clip {} could not be loaded: {}", id_text(clip.id), rich.error().text());
    return paste_content::Text{clip.content};
  }
  if (*rich && !(*rich)->empty()) return paste_content::Rich{clip.content, std::move(**rich)};
  return paste_content::Text{clip.content};
}

PasteContent picture_content(PasteRecord& paste, const Clip& clip) {
  if (clip.blob_path && paste.state->blob_files) {
    auto bytes = paste.state->blob_files->read_blob(*clip.blob_path);
    if (!bytes)
      resolution_log().warn("image of clip {} could not be read: {}", id_text(clip.id), bytes.error().text());
    else if (*bytes)
      return paste_content::Picture{std::move(**bytes)};
  }
  // No readable file: the picture's description stands in for it.
  if (auto info = parse_image_info(clip.content)) return paste_content::Text{image_label(*info)};
  return paste_content::Text{clip.content};
}

}  // namespace

std::expected<std::optional<ResolvedClip>, std::string> resolve_clip_text(PasteRecord& paste, const Id& clip_id,
                                                                          bool with_formats) {
  const LocalMoment now = local_moment(paste.state->clock->now_ms());
  auto read = paste.state->store->get_clip(clip_id);
  if (!read) return std::unexpected(read.error().text());
  if (!*read) return std::optional<ResolvedClip>();
  const Clip& clip = **read;

  ClipboardPlaceholderSource clipboard(paste);
  ResolvedClip resolved{paste_content::Text{}, PasteSource{.clip = clip.id, .from_stored_clip = true}};
  switch (clip.kind) {
    case ClipKind::Text: {
      auto expansion = expand_clip_placeholders(placeholder_facts(clip), now.date, now.seconds_of_day, clipboard.reader());
      const bool expanded = expansion.has_value();
      resolved.content =
          text_content(paste, clip, with_formats, expanded ? std::optional(std::move(expansion->text)) : std::nullopt);
      resolved.source.stored_text_unchanged = !clip.masked && !expanded;
      break;
    }
    case ClipKind::Image: resolved.content = picture_content(paste, clip); break;
    default: resolved.content = paste_content::Files{file_clip_paths(clip.content)}; break;
  }
  resolved.source.clipboard_clip = clipboard.handed();
  return std::optional(std::move(resolved));
}

std::optional<PlaceholderClipboard> read_clipboard_for_placeholder(PasteRecord& paste) {
  if (!paste.host) return std::nullopt;
  const std::optional<Id> named = paste.host->current_clip();
  if (!named) return std::nullopt;
  auto read = paste.state->store->get_clip(*named);
  if (!read || !*read) return std::nullopt;
  const Clip& clip = **read;
  if (clip.kind != ClipKind::Text || clip.masked) return std::nullopt;
  const bool kept = paste.host->capture_decision_for_clipboard(clip);
  if (!kept) return std::nullopt;
  ClipboardSnapshot reading;
  const auto& clipboard = paste.state->platform ? paste.state->platform->clipboard : nullptr;
  if (clipboard) {
    if (auto now = clipboard->read_clipboard_text(); !now)
      resolution_log().warn("clipboard could not be read for a placeholder: {}", platform_error_text(now.error()));
    else if (*now)
      reading = std::move(**now);
  }
  auto text = clip_for_placeholder_text(clip, kept, reading);
  if (!text) return std::nullopt;
  return PlaceholderClipboard{std::move(*text), clip.id};
}

}  // namespace qm::app
