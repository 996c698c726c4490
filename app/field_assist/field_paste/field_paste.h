#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/paste/clip_resolution.h"
#include "core/clipboard/paste_platform.h"

namespace qm::runtime {
class Runtime;
}

namespace qm::app {

class BridgeState;
class Shell;
struct AppState;
struct PasteRecord;

// The chord the accept key is sent on as, with the virtual key of its key name.
struct AcceptChord {
  std::uint32_t vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
  friend bool operator==(const AcceptChord&, const AcceptChord&) = default;
};

// What putting a clip into a field reaches, from any thread: the paste's record, the bridge (none
// while it does not run), the notice window's announcement, key capture's hand-back and the
// desktop's keys. Unset calls do nothing, or answer as said.
struct FieldPaste {
  // Looked up at each use: the start makes them after field assist runs. Unset: none.
  std::function<std::shared_ptr<PasteRecord>()> paste_record;
  std::function<std::shared_ptr<BridgeState>()> bridge_state;
  runtime::Runtime* runtime = nullptr;  // none: jobs run on the caller's thread
  // "inserted" in the notice window.
  std::function<void()> announce_inserted;
  // The paste of the capture with this token is over.
  std::function<void(std::uint64_t token)> paste_done;
  // Sends the chord as the user would have pressed it (marked as the program's own input).
  std::function<void(const AcceptChord&)> send_chord;
  // Whether the root of `window` is the root of the window in front. Unset: it is not.
  std::function<bool(std::uint64_t window)> root_in_front;
  // The page paste's clock and wait (tests give the desktop's).
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Sends the accept key on to the program it was meant for, as if the program had never held it
// back: the chord of `fieldAcceptKey` (else Tab). With a window it goes only while that window's
// root is in front (else it is dropped with a line): a replayed key must never land in another
// program.
void send_accept_key_on(const FieldPaste& paste, const AppState& state, std::optional<std::uint64_t> window);

// A clip going into the focused field of a desktop program.
struct DesktopPasteJob {
  PasteContent content;
  PasteSource clip_ref;
  std::uint64_t target_window = 0;
  std::uint16_t erase_count = 0;  // Backspace presses before the paste keys
  std::optional<std::string> failure_note;
  std::optional<std::uint64_t> capture_token;
  // A picture goes into a folder window as a file when the settings say so.
  bool picture_as_file = false;
  // A failed paste sends the accept key on (it was held back for this paste).
  bool send_key_on_failure = true;
};

// Moves the job onto the blocking pool and returns at once.
void start_desktop_paste(std::shared_ptr<const FieldPaste> paste, DesktopPasteJob job);
// The job's body: the clip written, the keys sent, the outcome reported; a failed paste sends the
// accept key on to the target; the keys handed back to the capture that delivered them.
void desktop_paste_job(const FieldPaste& paste, DesktopPasteJob job);

// The erase count of a trigger: its characters (code points), 0 from 65,536 on.
std::uint16_t erase_count_of(std::string_view trigger);

}  // namespace qm::app
