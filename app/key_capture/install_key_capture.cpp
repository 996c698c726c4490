#include "app/key_capture/install_key_capture.h"

#include <memory>

#include "app/key_capture/key_capture_record.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

void install_key_capture(platform::KeyCaptureSystem system, platform::KeyCaptureHandler handler, AppState& state,
                         StateStore& records) {
  auto capture = std::make_shared<platform::KeyCapture>(system, std::move(handler));
  records.manage<KeyCaptureRecord>(std::make_shared<KeyCaptureRecord>(KeyCaptureRecord{capture}));
  // Weak: the record owns the service, and dropping the record is what removes the hooks.
  state.run->add_exit_step([weak = std::weak_ptr<platform::KeyCapture>(capture)] {
    if (auto held = weak.lock()) held->key_capture_release();
  });
}

}  // namespace qm::app
