#pragma once

#include <functional>

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class Shell;
struct AppState;

// The actions of the hotkeys that read the clipboard, the store or other programs, each run on
// the blocking pool; set by the subsystems they belong to (the queue, copying to it, field
// search, the quick transform) as they come. Unset: the press does nothing.
struct HotkeyActions {
  std::function<void()> paste_next_from_queue;      // id 2, once the queue's paste lock is taken
  std::function<void()> copy_to_queue;              // id 3
  std::function<void()> cut_to_queue;               // id 6
  std::function<void()> field_search;               // id 7
  std::function<void()> clipboard_quick_transform;  // id 8
};

// Gives each hotkey slot and the Win+V hook its callback. None works on the hotkey's thread: the
// popup's opener (ids 1 and 4 and the Win+V hook alike) and the main window's (id 5) post their
// work to the event loop; the others hand theirs to the blocking pool of `runtime`. The callbacks
// find the popup's record when they run, so a press before the start is complete does nothing.
void install_hotkey_actions(Shell& app, AppState& state, runtime::Runtime& runtime, HotkeyActions actions);

}  // namespace qm::app
