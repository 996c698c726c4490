#include "platform/window/owned_popup.h"

#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

bool overlaps(const os::Rect& r, const core::ScreenRect& a) {
  const std::int64_t a_right = std::int64_t{a.x} + a.width, a_bottom = std::int64_t{a.y} + a.height;
  return r.left < a_right && a.x < r.right && r.top < a_bottom && a.y < r.bottom;
}

}  // namespace

bool popup_overlaps_anchor(const os::Windows& windows, std::uint64_t window, const std::optional<core::ScreenRect>& anchor) {
  if (!anchor || !windows.is_window(window)) return false;
  const std::uint32_t thread = windows.get_window_thread_process_id(window).thread_id;
  if (thread == 0) return false;
  for (const os::Hwnd other : windows.enum_thread_windows(thread)) {
    if (other == window || !windows.is_window_visible(other)) continue;
    const auto rect = windows.get_window_rect(other);
    if (!rect || rect->width() <= 0 || rect->height() <= 0) continue;
    if (windows.get_ancestor(other, os::kGaRootOwner) != window) continue;
    if (overlaps(*rect, *anchor)) return true;
  }
  return false;
}

}  // namespace qm::platform
