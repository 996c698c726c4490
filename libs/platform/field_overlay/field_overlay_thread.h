#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "base/platform_error.h"
#include "platform/field_overlay/field_overlay.h"
#include "platform/field_scan/field_scan_passes.h"
#include "platform/field_scan/marked_fields.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class Threads;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The scan's sink for one pick: the update is posted to the overlay thread; it is dropped when
// that thread is gone or refuses it. Runs on the scan thread, which keeps no hold on the overlay
// thread.
void show_field_overlay(const MessageThread::Weak& overlay_thread, std::optional<std::vector<MarkedField>> fields,
                        std::uint64_t tag);
// `show_field_overlay` bound to one pick's overlay thread, as a scan job's sink.
decltype(FieldScanJob::sink) show_field_overlay_shim(const MessageThread::Weak& overlay_thread);

// A pick's overlay thread with the tag of its scan.
struct FieldOverlayThread {
  MessageThread thread;
  std::uint64_t tag = 0;
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

inline constexpr char kFieldOverlayThreadName[] = "quillmere-field-overlay";

// Starts a pick's "quillmere-field-overlay" thread, whose WM_TIMER reaches the overlay made on it.
std::expected<FieldOverlayThread, PlatformError> spawn_field_overlay_thread(os::Threads& threads, os::Windows& windows,
                                                                            std::uint64_t tag);

// Makes the overlay on its thread and waits for the outcome; "message thread stopped before
// completing the call" when the thread ended first.
std::expected<void, PlatformError> field_overlay_thread_main(const FieldOverlayThread& overlay,
                                                             const FieldOverlaySystem& system,
                                                             FieldOverlayParameters parameters);

// Once per handle: ends the pick's scan, closes the overlay on its thread and stops the thread.
void stop_field_overlay(const FieldOverlayThread& overlay);

}  // namespace qm::platform
