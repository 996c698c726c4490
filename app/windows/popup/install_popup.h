#pragma once

#include <memory>
#include <optional>

#include "app/windows/popup/popup_record.h"

namespace qm {
class AppIconStore;
class OcrPlatform;
class SiteIconStore;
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

// The icons' stores the popup's commands answer from.
struct PopupIcons {
  std::shared_ptr<SiteIconStore> site_icons;
  std::shared_ptr<AppIconStore> app_icons;
};

// What the popup stands on: the text recognition its transforms use, the desktop's facilities,
// the foreground events of the window-event handler, key capture, the queue window's record and
// the icons' stores.
struct PopupParts {
  std::shared_ptr<const OcrPlatform> ocr;
  std::optional<PopupSystem> system;
  os::WinEvents* win_events = nullptr;  // none: no focus changes reach the popup
  std::shared_ptr<platform::KeyCapture> key_capture;
  std::shared_ptr<QueueWindowRecord> queue;  // none: a record of the popup's own, registered nowhere
  PopupIcons icons;
};

// The popup's install step: its record over the shared state and the parts, and the
// window-event handler that tells the popup each time it gains or loses the foreground (on the
// main message thread, handed to the event loop). The record joins `records`; the exit clean-up
// removes the handler's hook.
void install_popup(Shell& app, std::shared_ptr<AppState> state, PopupParts parts, StateStore& records);

}  // namespace qm::app
