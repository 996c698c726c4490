#pragma once

#include <functional>

#include "app/tray/tray_port.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

// The message the tray icon's mouse events come back as, on the tray's message thread.
inline constexpr std::uint32_t kTrayCallbackMessage = 0x8000 + 0x41;  // WM_APP + 0x41

// The tray of the simulated desktop: the icon (id 1) belongs to the message thread's window;
// its mouse messages and the taskbar's return ("TaskbarCreated", which adds the icon again)
// arrive there and are handed to the event loop through `post`; the right button shows the menu
// and hands its choice on the same way. Its pictures are the desktop's icons at the small-icon
// size of the taskbar's DPI: the program's own, or the mark in the colours.
TrayPort simulated_tray_port(os::Desktop& desktop, platform::MessageThread thread,
                             std::function<bool(std::function<void()>)> post);

}  // namespace qm::app
