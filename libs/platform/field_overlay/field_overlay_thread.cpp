#include "platform/field_overlay/field_overlay_thread.h"

#include "platform/field_overlay/field_overlay.h"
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

void stop_field_overlay(const FieldOverlayThread& overlay) {
  if (overlay.stopped->exchange(true)) return;
  cancel_field_scan(overlay.tag);
  (void)post_to_message_thread(overlay.thread, [] { close_thread_field_overlay(); });
  stop_message_thread(overlay.thread);
}

}  // namespace qm::platform
