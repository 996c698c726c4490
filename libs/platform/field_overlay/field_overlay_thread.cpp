#include "platform/field_overlay/field_overlay_thread.h"

#include "os/window_constants.h"
#include "platform/field_scan/field_scan_state.h"

namespace qm::platform {

void show_field_overlay(const MessageThread::Weak& overlay_thread, std::optional<std::vector<MarkedField>> fields,
                        std::uint64_t tag) {
  const std::optional<MessageThread> thread = overlay_thread.lock();
  if (!thread) return;
  (void)post_to_message_thread(*thread, [update = FieldOverlayUpdate{std::move(fields), tag}]() mutable {
    apply_field_overlay_update(std::move(update));
  });
}

decltype(FieldScanJob::sink) show_field_overlay_shim(const MessageThread::Weak& overlay_thread) {
  return std::make_shared<std::function<void(std::optional<std::vector<MarkedField>>, std::uint64_t)>>(
      [overlay_thread](std::optional<std::vector<MarkedField>> fields, std::uint64_t tag) {
        show_field_overlay(overlay_thread, std::move(fields), tag);
      });
}

std::expected<FieldOverlayThread, PlatformError> spawn_field_overlay_thread(os::Threads& threads, os::Windows& windows,
                                                                            std::uint64_t tag) {
  auto spawned = spawn_message_thread(threads, windows, kFieldOverlayThreadName, false);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  add_message_handler(*spawned, os::kWmTimer,
                      [](std::uint64_t timer, std::int64_t) { field_overlay_follow_monitors(timer); });
  return FieldOverlayThread{std::move(*spawned), tag};
}

std::expected<void, PlatformError> field_overlay_thread_main(const FieldOverlayThread& overlay,
                                                             const FieldOverlaySystem& system,
                                                             FieldOverlayParameters parameters) {
  auto made = call_and_wait(overlay.thread, [&] { return create_field_overlay(system, std::move(parameters)); });
  if (!made) return std::unexpected(std::move(made.error()));
  return *made;
}

void stop_field_overlay(const FieldOverlayThread& overlay) {
  if (overlay.stopped->exchange(true)) return;
  cancel_field_scan(overlay.tag);
  (void)post_to_message_thread(overlay.thread, [] { close_thread_field_overlay(); });
  stop_message_thread(overlay.thread);
}

}  // namespace qm::platform
