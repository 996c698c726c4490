#pragma once

#include <functional>
#include <optional>

#include "app/paste/paste_bookkeeping.h"
#include "app/windows/notice/toast.h"

namespace qm::app {

class Shell;
struct AppState;
struct PasteRecord;

// What paste-next stands on: the shared state, the paste's record (with the popup, whose paste
// target it pastes into) and where its toasts go.
struct PasteNextParts {
  AppState& state;
  PasteRecord& paste;
  std::function<void(Toast)> show_toast;
};

// Pastes the queue's front entry into the paste target; the caller holds the queue's paste lock.
// Deleted clips are dropped on the way, a clip that cannot be loaded or a paste that does not
// succeed puts the entry back at the front, a queued form advances (or stops when one of its
// fields was taken out), and a picture or file list pasted outside Explorer is recorded for
// `queue_put_back`. None when nothing was handed to the paste.
std::optional<PasteOutcome> paste_next_from_queue(const PasteNextParts& parts);

// The paste-next hotkey's action over the program's records, found when the press is handled;
// the caller holds the queue's paste lock and has remembered the target.
std::function<void()> paste_next_hotkey_action(Shell& app);

}  // namespace qm::app
