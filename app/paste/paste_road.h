#pragma once

#include <cstdint>
#include <optional>

#include "app/paste/clip_resolution.h"
#include "app/paste/paste_bookkeeping.h"
#include "core/clipboard/paste_platform.h"

namespace qm::app {

struct PasteRecord;

// Whether the earlier clipboard comes back after a paste: always (the popup's plain and text
// pastes), or as the setting `restoreClipboardAfterPaste` says (a clip pasted as stored).
enum class RestoreMode : std::uint8_t { Always = 1, BySetting = 2 };

struct PasteResult {
  bool restored = false;
  PasteOutcome outcome;
};

// The paste platform's whole paste under the application's paste lock, which it waits for, so
// that pastes never overlap.
PasteResult put_clip_on_clipboard(PasteRecord& paste, const PasteContent& content, std::optional<std::uint64_t> target,
                                  const PasteOptions& options);

// The clip to write after a paste that always restores, when the setting keeps the chosen clip
// on the clipboard: that clip with its formats; none when the setting restores or no clip is
// named (or it cannot be resolved).
std::optional<ResolvedClip> resolve_clip_after_paste(PasteRecord& paste, const std::optional<Id>& clip);

// Pastes resolved content into the remembered target: the popup hides, the paste runs, the result
// is reported and, when the earlier content came back, the clip after the paste is written.
// Blocks for the whole paste; call it on a blocking-pool thread.
PasteOutcome paste_clip_into_target(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                                    RestoreMode restore, std::optional<ResolvedClip> clip_after, bool queue_paste);

}  // namespace qm::app
