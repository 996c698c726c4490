#pragma once

#include <expected>
#include <optional>
#include <string>

#include "base/id.h"
#include "core/clipboard/paste_platform.h"

namespace qm::app {

struct PasteRecord;

// Where a paste's or a copy's content came from, so that both report on the right clip.
struct PasteSource {
  std::optional<Id> clip{};            // the clip the content was made from
  std::optional<Id> clipboard_clip{};  // the clip whose text filled the clipboard placeholder
  bool stored_text_unchanged = false;  // the clip's stored text, unmasked, nothing filled in
  bool from_stored_clip = false;       // resolved from the stored clip
  bool operator==(const PasteSource&) const = default;
};

struct ResolvedClip {
  PasteContent content;
  PasteSource source;
  bool operator==(const ResolvedClip&) const = default;
};

// A stored clip as it is to be pasted now: its placeholders filled for the local time (and the
// clipboard, read at most once), its rich formats when asked and nothing was filled, its picture
// or its files. None when there is no such clip; the store's error text when it fails.
std::expected<std::optional<ResolvedClip>, std::string> resolve_clip_text(PasteRecord& paste, const Id& clip,
                                                                          bool with_formats);

// What the clipboard placeholder stands for: the clipboard's text, only while it is byte for byte
// the text of the unmasked stored clip the capture status names and the capture rules keep it.
struct PlaceholderClipboard {
  std::string text;
  Id clip;
};
std::optional<PlaceholderClipboard> read_clipboard_for_placeholder(PasteRecord& paste);

}  // namespace qm::app
