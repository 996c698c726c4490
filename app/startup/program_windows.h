#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/configuration/window_definition.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

class Shell;

inline constexpr const char* kProgramWindowClass = "Quillmere.Window";
inline constexpr const char* kProgramWindowThreadName = "quillmere-windows";

// The program's windows on the desktop, one for each of the shell's windows: top-level windows of
// this process, hidden, at their initial size on the primary monitor, topmost and without a
// taskbar entry as their definitions say. The window calls of the popup, the notice and the queue
// act on them from any thread; the shell learns each handle and shows every change of one
// (`mirror_window`, posted to its event loop). Their native events (activation, a DPI change,
// Windows' light or dark mode, a close) go to the appearance's window-event handler on the event
// loop; the popup, the queue and the main window hide instead of closing. They belong to a message thread of their own, which
// takes what the system sends them: the event loop of a shell takes no desktop messages. Dropping
// them ends the shell's view of them, destroys them on that thread and ends it.
class ProgramWindows {
 public:
  static std::expected<std::unique_ptr<ProgramWindows>, std::string> create(os::Desktop& desktop, Shell& shell,
                                                                           std::span<const WindowDefinition> windows);
  ~ProgramWindows();
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;

  struct Made {
    std::string label;
    std::uint64_t handle = 0;
  };
  // What the windows' procedure hands on: which window is which, and the shell whose event loop
  // takes their native events.
  struct Router;

 private:
  ProgramWindows(os::Desktop& desktop, Shell& shell, platform::MessageThread thread);

  os::Desktop& desktop_;
  Shell& shell_;
  platform::MessageThread thread_;
  std::vector<Made> made_;
  std::unique_ptr<Router> router_;
};

// Key capture tells the program's notice and queue windows from other programs' windows (the
// foreground moving to the queue window keeps a capture for the popup); named once the windows
// exist.
void name_own_windows_to_key_capture(Shell& shell);

}  // namespace qm::app
