#pragma once

#include "platform/key_capture/key_capture_event.h"

namespace qm::app {

// The handler key capture reports its events to, on its worker thread. The popup's page, the
// field-assist thread and the picture paste it hands them to are not built yet, so the events
// end here; nothing about a key is logged (what the user types may be a password).
platform::KeyCaptureHandler make_key_capture_handler();

}  // namespace qm::app
