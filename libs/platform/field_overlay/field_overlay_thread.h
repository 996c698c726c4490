#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/field_scan/marked_fields.h"
#include "platform/message_thread/message_thread.h"

namespace qm::platform {

// The scan's sink for one pick: the update is posted to the overlay thread; it is dropped when
// that thread is gone or refuses it. Runs on the scan thread, which keeps no hold on the overlay
// thread.
void show_field_overlay(const MessageThread::Weak& overlay_thread, std::optional<std::vector<MarkedField>> fields,
                        std::uint64_t tag);

// A pick's overlay thread with the tag of its scan.
struct FieldOverlayThread {
  MessageThread thread;
  std::uint64_t tag = 0;
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

// Once per handle: ends the pick's scan, closes the overlay on its thread and stops the thread.
void stop_field_overlay(const FieldOverlayThread& overlay);

}  // namespace qm::platform
