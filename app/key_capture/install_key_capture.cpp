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
  // Its worker ends (joined) before the desktop: the handler it runs may hold the popup's state
  // last, and a state let go on the worker would leave the worker running past the desktop.
  state.run->add_stop_step([weak = std::weak_ptr<platform::KeyCapture>(capture)] {
    if (auto held = weak.lock()) held->stop();
  });
}

}  // namespace qm::app
