#pragma once

#include <memory>
#include <optional>

#include "app/windows/popup/popup_record.h"

namespace qm {
class OcrPlatform;
}  // namespace qm

namespace qm::os {
class WinEvents;
}

namespace qm::platform {
class KeyCapture;
}

namespace qm::app {

class Shell;
class StateStore;
struct AppState;

// What the popup stands on: the text recognition its transforms use, the desktop's facilities,
// the foreground events of the window-event handler, key capture and the queue window's record.
struct PopupParts {
  std::shared_ptr<const OcrPlatform> ocr;
  std::optional<PopupSystem> system;
  os::WinEvents* win_events = nullptr;  // none: no focus changes reach the popup
  std::shared_ptr<platform::KeyCapture> key_capture;
  std::shared_ptr<QueueWindowRecord> queue;  // none: a record of the popup's own, registered nowhere
};

// The popup's install step: its record over the shared state and the parts, and the
// window-event handler that tells the popup each time it gains or loses the foreground (on the
// main message thread, handed to the event loop). The record joins `records`; the exit clean-up
// removes the handler's hook.
void install_popup(Shell& app, std::shared_ptr<AppState> state, PopupParts parts, StateStore& records);

}  // namespace qm::app
