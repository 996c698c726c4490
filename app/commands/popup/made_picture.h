#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/paste/clip_resolution.h"
#include "app/paste/paste_bookkeeping.h"
#include "base/id.h"
#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm::app {

struct CaptureRecord;
struct PasteRecord;
struct PopupRecord;

// The picture a transform made, kept in the history as the program's own clip (an identical
// picture stored already is reused) and resolved for output; none when the output carries no
// picture. "the made picture could not be read", "clip not found" or the store's error text.
std::expected<std::optional<ResolvedClip>, std::string> keep_made_picture(PasteRecord& paste, CaptureRecord& capture,
                                                                          const TransformOutput& output);

// The transform run on the clip (or on nothing) and its picture kept as above.
std::expected<std::optional<ResolvedClip>, std::string> copy_or_paste_made_picture(PasteRecord& paste,
                                                                                   const PopupRecord& popup,
                                                                                   CaptureRecord& capture,
                                                                                   TransformId transform,
                                                                                   const std::optional<Id>& clip);

// Pastes a kept picture into the remembered target as a pasted text goes: the earlier clipboard
// comes back, and then the source clip is written when the setting keeps pasted clips there.
// Blocks for the whole paste; on a blocking-pool thread.
PasteOutcome paste_made_picture(PasteRecord& paste, const ResolvedClip& made, const std::optional<Id>& source);

}  // namespace qm::app
