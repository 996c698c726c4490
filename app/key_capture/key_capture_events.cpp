#include "app/key_capture/key_capture_events.h"

namespace qm::app {

platform::KeyCaptureHandler make_key_capture_handler() {
  return std::make_shared<const std::function<void(const platform::KeyCaptureEvent&)>>(
      [](const platform::KeyCaptureEvent&) {});
}

}  // namespace qm::app
