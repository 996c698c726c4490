#pragma once

#include <optional>

#include "app/paste/clip_resolution.h"
#include "core/placement/copy_card.h"

namespace qm::app {

struct PasteRecord;

// A copy from the popup: the popup hides handing the foreground back, the content goes to the
// clipboard and the "copied" card shows centred on the row the user acted on (the popup's client
// area without one); a sticky popup stays and shows the toast "toast.copied" itself. A failed
// write shows "toast.copyFailed". True when the content was written. Blocking-pool thread.
bool report_copy_result(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                        const std::optional<core::CssRect>& anchor);

}  // namespace qm::app
