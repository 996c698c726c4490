#include "app/capture/start_capture.h"

#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/clipboard/clip_platform.h"

namespace qm::app {

std::expected<void, PlatformError> start_capture(ClipPlatform& clipboard, std::shared_ptr<CaptureHost> host) {
  clipboard.set_no_snapshot_handler([host](bool empty) {
    host->set_current_clip(std::nullopt);
    host->publish_capture_status(std::nullopt, empty);
  });
  auto started = clipboard.start_clipboard_listener(
      [host](ClipboardSnapshot snapshot) { host->run_capture_pipeline(std::move(snapshot)); });
  if (!started) {
    log::get("quillmere_lib::startup").error("clipboard listener failed to start: {}", platform_error_text(started.error()));
  }
  return started;
}

}  // namespace qm::app
