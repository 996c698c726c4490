#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/windows/popup/popup_request.h"
#include "app/windows/popup/popup_seams.h"
#include "base/clock.h"
#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/capture/target_matching.h"
#include "core/placement/placing_session.h"
#include "core/placement/screen_geometry.h"
#include "core/store/assignments/assignment_listings.h"
#include "platform/foreground/process_facts.h"

namespace qm {
class OcrPlatform;
struct Transformer;
}  // namespace qm

namespace qm::os {
class Monitors;
class Processes;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {
class AccessibleCaret;
class KeyCapture;
class PointerState;
class ScreenMonitors;
class WindowFacts;
class WindowStyles;
}  // namespace qm::platform

namespace qm::app {

class Shell;
struct AppState;
struct QueueWindowRecord;

// A value that several threads read and replace, each time under its own short lock.
template <typename T>
class LockedValue {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }
  T exchange(T value) {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The description of the window the popup will paste into.
struct PopupTargetInfo {
  platform::ProcessFacts app;
  std::uint32_t process_id = 0;
  std::optional<std::string> site;
  bool is_browser = false;
  bool reachable = true;
};

// One opening of the popup, under one lock with its condition variable: the target preparation,
// `popup_state` and the hides meet only here, and `generation` makes what belongs to an older
// opening fall away.
struct PopupOpening {
  enum class Target : std::uint8_t { Uncomputed, None, Described };

  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;
  bool open = false;
  bool computing = false;
  Target target = Target::Uncomputed;
  std::optional<PopupTargetInfo> target_info;  // with `Described`
  std::vector<Id> reminded;                    // clips whose reminders the popup shows
};

// What an assign or unassign from the popup did to one clip, so it can be taken back.
struct HereUndo {
  struct Assigned {
    Id assignment;
    bool saved_now = false;  // assigning made the clip saved
  };
  struct Unassigned {
    std::vector<PositionedEntry> removed;
  };
  Id clip;
  std::vector<std::string> names;
  std::variant<Assigned, Unassigned> action;
};

// The undo of the popup's last assignment change: a token counter and at most one stashed
// record, which each new stash replaces; `here` is set for an assign or unassign from the popup.
struct AssignmentUndoStash {
  struct Stashed {
    std::uint64_t token = 0;
    TimeMs stashed_at = 0;
    std::shared_ptr<const json::Json> data;
    std::shared_ptr<const HereUndo> here;
  };
  std::mutex mutex;
  std::uint64_t tokens = 0;
  std::optional<Stashed> stashed;
};

// The base of the keyboard's resize steps in positioning mode: the popup's visible rectangle at
// the last accepted step and the size (DIP) it asked for.
struct PlacingResizeBase {
  bool valid = false;
  core::ScreenRect rect;
  std::uint32_t width = 0, height = 0;
};

// Positioning mode's engine: the placing session behind its lock (absent outside the mode) with
// the generation counter, the keyboard's resize base, the drag that follows the pointer, and the
// popup window's last maximum size.
struct PlacingRecord {
  std::mutex session_lock;
  std::optional<core::PlacingSession> session;
  std::uint64_t generations = 0;  // the last generation given, under `session_lock`
  LockedValue<PlacingResizeBase> resize_base;
  LockedValue<std::optional<std::pair<std::uint32_t, std::uint32_t>>> max_size;  // DIP
  std::atomic<bool> drag_running{false};
  // The drag's clock: the desktop's steady time and sleep; unset, the machine's.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The last drag's threads (the placing engine's, and the queue window's drag by its card
  // outside the mode); a new drag starts only once the last one ended, and the record joins them.
  std::mutex thread_lock;
  std::jthread thread;
  std::jthread queue_window_drag;
  // The delayed reveals of the mode's starts, each on a thread of its own that ends by itself
  // (`done` once it has); those that ended are joined at the next start, the rest by the record.
  struct Reveal {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Reveal> reveals;
};

// The popup is cloaked for positioning mode by the start with this token; the reveal of that
// start, or a hide, clears it.
struct PlacingCloakNote {
  std::mutex mutex;
  bool cloaked = false;
  std::uint64_t token = 0;
};

// The desktop's facilities the popup's window code reaches through the platform's calls.
struct PopupSystem {
  os::Windows& windows;
  const os::Monitors& monitors;
  os::Processes& processes;
  const os::Threads& threads;
};

// The popup's record: the transforms it offers, what its window code stands on, and the state of
// its opening and its keys. Found by type like every record; its install step builds it.
struct PopupRecord {
  static constexpr std::string_view kStateName = "the popup state";

  std::shared_ptr<const OcrPlatform> ocr;  // before `transformer`, whose readers use it
  std::shared_ptr<const Transformer> transformer;

  // The shell (the application handle) and the shared state; the shell outlives its records.
  Shell* app = nullptr;
  std::shared_ptr<AppState> state;
  // The platform's window calls over the desktop; absent where a test needs only the transforms.
  std::optional<PopupSystem> system;
  std::shared_ptr<const platform::ScreenMonitors> screen;
  std::shared_ptr<platform::WindowStyles> styles;
  std::shared_ptr<const platform::WindowFacts> facts;
  std::shared_ptr<platform::KeyCapture> key_capture;  // null: no key capture, the popup takes the foreground
  std::shared_ptr<const platform::PointerState> pointer;  // null: no pointer, no drag follows it
  // Asks programs that draw their own caret; null: only the system caret is read.
  std::shared_ptr<platform::AccessibleCaret> accessible_caret;
  // Whether this run has said once that "at the text cursor" found no caret and fell back.
  mutable std::atomic<bool> told_caret_fallback{false};
  // The address of the page a browser window shows, by the browser's process name; unset: none.
  std::function<std::optional<std::string>(std::uint64_t window, std::string_view process)> read_page_address;
  std::shared_ptr<QueueWindowRecord> queue;
  PopupSeams seams;

  // Flags: one byte each, set with an exchange and read with a load, so any thread may use them.
  std::atomic<bool> popup_sticky{false};
  std::atomic<bool> popup_cloaked{false};             // cloaked for positioning mode
  std::atomic<bool> placing_active{false};            // positioning mode is open
  std::atomic<bool> handing_over_foreground{false};   // the program itself moves the foreground now
  std::atomic<bool> pasting_into_target{false};       // a paste into the target runs
  std::atomic<bool> editor_paused_capture{false};     // the edit card stopped key capture
  std::atomic<bool> editor_holds_keyboard{false};     // the shell's popup window accepts the focus for it
  std::atomic<bool> list_closing_press{false};        // the last press closed the queue's place list

  // The window to paste into (never the popup or the queue window).
  LockedValue<std::optional<std::uint64_t>> paste_target;
  // What the queue window keeps clear of: the caret of a focus placement, else the popup.
  LockedValue<std::optional<core::ScreenRect>> popup_keep_clear;
  LockedValue<std::optional<OpenTiming>> open_timing;
  // Set while positioning mode has switched the popup's transitions off.
  LockedValue<std::optional<std::uint64_t>> transitions_token;
  PlacingCloakNote placing_cloak_note;
  std::atomic<std::uint64_t> placing_starts{0};  // the tokens of the mode's starts
  PopupOpening popup_opening;
  AssignmentUndoStash assignment_undo;
  // Every opening reads all assignments twice (what to describe, then the section); both take
  // them from here, decoded again only after they changed.
  StoredAssignmentsCache assignment_listing;
  // Last: its drag thread ends (joined) before the members it uses go.
  PlacingRecord placing;
};

}  // namespace qm::app
