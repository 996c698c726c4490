#pragma once

#include <memory>
#include <string_view>

#include "app/key_capture/clip_triggers.h"

namespace qm::platform {
class KeyCapture;
}

namespace qm::app {

// Key capture's record: the service that takes the keys away from other programs while the popup
// or a field search needs them. Created with the state, started on first use; dropping it removes
// its hooks on their thread. (Not `KeyCaptureState`: that is the service's own state record.)
struct KeyCaptureRecord {
  static constexpr std::string_view kStateName = "the key-capture record";

  std::shared_ptr<platform::KeyCapture> key_capture;
  // The clips' triggers the typing watch was last given.
  std::shared_ptr<ClipTriggerList> triggers = std::make_shared<ClipTriggerList>();
};

}  // namespace qm::app
