#pragma once

namespace qm::os {
class Clipboard;
class DesktopClock;
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The system calls the clipboard service makes: the clipboard and its memory, windows (owner,
// foreground), the process and the time (monotonic instants, sleeping between attempts).
struct ClipboardSystem {
  os::Clipboard& clipboard;
  os::Windows& windows;
  os::Threads& threads;
  os::DesktopClock& clock;
};

}  // namespace qm::platform
