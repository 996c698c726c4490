#pragma once

#include "platform/key_capture/key_capture_event.h"

namespace qm::platform {
struct KeyCaptureSystem;
}

namespace qm::app {

class StateStore;
struct AppState;

// Key capture's install step: the service over the desktop's facilities, with the handler its
// events go to (start-up's bridge to the rest of the program), created idle. The record joins `records`; the exit clean-up ends a capture still
// in progress.
void install_key_capture(platform::KeyCaptureSystem system, platform::KeyCaptureHandler handler, AppState& state,
                         StateStore& records);

}  // namespace qm::app
