#pragma once

namespace qm::platform {
struct KeyCaptureSystem;
}

namespace qm::app {

class StateStore;
struct AppState;

// Key capture's install step: the service over the desktop's facilities, with the handler its
// events go to, created idle. The record joins `records`; the exit clean-up ends a capture still
// in progress.
void install_key_capture(platform::KeyCaptureSystem system, AppState& state, StateStore& records);

}  // namespace qm::app
