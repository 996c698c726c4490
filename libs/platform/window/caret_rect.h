#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/placement/screen_geometry.h"

namespace qm::os {
class Automation;
class Com;
class DesktopClock;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The "accessible-caret" thread, which asks programs that draw their own caret where it stands
// (Active Accessibility's caret object), one question at a time. A caller waits at most 50 ms of
// the desktop's clock for the answer and gets none while an earlier question is still out, so a
// slow or hung program never holds it longer. The thread starts with the first question; when it
// cannot be started, every later question gets none. Its end (the owner's, or `stop`) closes the
// question channel and joins the thread once the question in hand is answered.
class AccessibleCaret {
 public:
  struct System {
    os::Automation& automation;
    os::Com& com;
    os::Threads& threads;
    os::DesktopClock& clock;
  };
  explicit AccessibleCaret(System system);
  ~AccessibleCaret();
  AccessibleCaret(const AccessibleCaret&) = delete;
  AccessibleCaret& operator=(const AccessibleCaret&) = delete;

  // The visible caret object of `window` on the screen, of a positive size; none for no caret
  // object, an invisible one, no location, no thread, a question still out, or no answer in time.
  std::optional<core::ScreenRect> ask(std::uint64_t window);
  // A window of the calling thread cannot be asked: answering would need the caller's own loop.
  bool of_calling_thread(const os::Windows& windows, std::uint64_t window) const;
  void stop();
  // Waits until no question is out: the thread has the last one's answer, whether or not its
  // caller still waited. False when `timeout` passed first. For tests.
  bool wait_until_answered(std::chrono::milliseconds timeout) const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The text caret of a top-level window on the screen: the system caret of its GUI thread, else
// (with `accessible`) the caret object of its focused window, whose centre must lie inside the
// window. None for no window, no caret, or a caret of no height. Any thread.
std::optional<core::ScreenRect> caret_rect_of_window(const os::Windows& windows, AccessibleCaret* accessible,
                                                     std::optional<std::uint64_t> window);

}  // namespace qm::platform
