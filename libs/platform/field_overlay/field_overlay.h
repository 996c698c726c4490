#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/platform_error.h"
#include "platform/field_scan/marked_fields.h"
#include "platform/message_thread/message_thread.h"

namespace qm::os {
class DesktopClock;
class Gdi;
class Monitors;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// What the overlay draws with.
struct FieldOverlaySystem {
  os::Windows& windows;
  os::Gdi& gdi;
  const os::Monitors& monitors;
  const os::DesktopClock& clock;
};

inline constexpr char kFieldOverlayClass[] = "Quillmere.FieldOverlay";
inline constexpr char kFieldOverlayTitle[] = "Quillmere";
// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST: it
// never takes focus and lets every click through.
inline constexpr std::uint32_t kFieldOverlayExStyle = 0x080800A8;
inline constexpr std::uint64_t kFieldOverlayTimer = 1;
inline constexpr std::uint32_t kFieldOverlayTimerMs = 250;

struct FieldOverlayParameters {
  std::chrono::nanoseconds lifetime{0};
  std::shared_ptr<std::function<bool()>> keep_open;  // asked at every tick; none keeps it open
  std::uint64_t tag = 0;                             // the pick generation of the scan that feeds it
  // The overlay thread, owner of the timer: the thread passes on only the timers set through it.
  MessageThread::Weak message_thread;
  std::uint32_t ring_colour = 0;  // 0xAARRGGBB
};

// A publication of the scan: no list means the scan has no UI Automation.
struct FieldOverlayUpdate {
  std::optional<std::vector<MarkedField>> fields;
  std::uint64_t tag = 0;
};

// The overlay lives in the calling thread's slot (the overlay thread's): these run there, and
// other threads reach it by posting them to that thread. Creating one closes the one in the slot.
std::expected<void, PlatformError> create_field_overlay(const FieldOverlaySystem& system,
                                                        FieldOverlayParameters parameters);
void apply_field_overlay_update(FieldOverlayUpdate update);
// The overlay thread's WM_TIMER handler; acts only for the overlay's timer.
void field_overlay_follow_monitors(std::uint64_t timer_id);
void set_field_overlay_dim(bool dimmed);
void close_thread_field_overlay();
bool thread_has_field_overlay();

}  // namespace qm::platform
