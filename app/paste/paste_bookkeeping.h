#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "app/paste/clip_resolution.h"
#include "base/id.h"
#include "core/clipboard/opt_out_mode.h"
#include "core/clipboard/paste_platform.h"

namespace qm {
struct AppSettings;
}

namespace qm::app {

struct PasteRecord;

// What became of a paste, as the commands answer it.
namespace paste_outcome {
struct Pasted {
  bool operator==(const Pasted&) const = default;
};
struct ClipboardSetOnly {
  ClipboardOnlyReason reason = ClipboardOnlyReason::NoTarget;
  bool operator==(const ClipboardSetOnly&) const = default;
};
struct NotText {
  bool operator==(const NotText&) const = default;
};
struct Failed {
  bool operator==(const Failed&) const = default;
};
}  // namespace paste_outcome
using PasteOutcome =
    std::variant<paste_outcome::Pasted, paste_outcome::ClipboardSetOnly, paste_outcome::NotText, paste_outcome::Failed>;

// "pasted", "clipboardSetOnly" or "failed".
std::string_view paste_outcome_text(const PasteOutcome& outcome);

// The clipboard visibility class of a write: the class of the source's clip, or the stricter of
// it and the clipboard placeholder's clip's.
OptOutMode prepare_clip_for_paste(PasteRecord& paste, const AppSettings& settings, const PasteSource& source);

// After a paste of a stored clip: its last-pasted time, and its reminders dropped.
void note_clip_pasted(PasteRecord& paste, const std::optional<Id>& clip);

// The capture status after the program wrote the source's content: the clipboard names the clip
// only while it holds the clip's stored text unchanged; the published outcome names the clip the
// content came from.
void note_clipboard_holds(PasteRecord& paste, const PasteSource& source);

// Writes the content without pasting it and updates the capture status; false (logged) when the
// write failed, which leaves the status as it was.
bool copy_clip_to_clipboard(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                            OptOutMode visibility);

// The bookkeeping and the toast after a paste.
void report_paste_result(PasteRecord& paste, const PasteSource& source, bool restored, const PasteOutcome& outcome,
                         bool report_failures);

}  // namespace qm::app
