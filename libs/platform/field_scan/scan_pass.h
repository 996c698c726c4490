#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/placement/screen_geometry.h"
#include "platform/field_scan/marked_fields.h"

namespace qm::platform {

// A top-level window as a pass takes stock of it, in z-order, topmost first. `bounds` counts only
// when both its width and height are at least 1.
struct ScanWindow {
  std::uint64_t handle = 0;
  core::ScreenRect bounds;
  std::uint32_t process_id = 0;
  bool visible = false;
  bool minimised = false;
  bool cloaked = false;
  bool transparent = false;  // click-through or fully faded
  bool hung = false;
};

// Beyond this many pieces a window's visible remainder is not worked out further: it counts as
// visible.
inline constexpr std::size_t kMaxVisiblePieces = 64;

// Whether anything of `bounds` on the monitors is left once the windows above are taken away.
bool has_visible_piece(const core::ScreenRect& bounds, std::span<const MonitorArea> monitors,
                       std::span<const VisibleWindow> above);

// The windows of the inventory that show on a monitor: not this program's, visible, not
// minimised, cloaked or transparent. Each hides the ones below it; `window_searchable` is asked
// only for a window that is neither hung nor wholly hidden.
std::vector<VisibleWindow> build_visible_list(std::span<const ScanWindow> inventory, std::uint32_t own_process_id,
                                              std::span<const MonitorArea> monitors,
                                              const std::function<bool(std::uint64_t)>& window_searchable);

// A cursor position on the screen.
struct ScanPoint {
  std::int32_t x = 0, y = 0;
};

// The searchable window under the cursor, if the topmost window there is searchable.
std::optional<std::uint64_t> hovered_window(std::span<const VisibleWindow> visible, std::optional<ScanPoint> cursor);

// What the scan remembers of a window's searches.
struct WindowSchedule {
  bool searched = false;
  core::ScreenRect rect;
  std::uint32_t misses = 0;
  std::uint32_t retries = 0;
  std::uint32_t next_pass = 0;
};
using WindowSchedules = std::map<std::uint64_t, WindowSchedule>;

enum class WindowSearchOutcome { kFound, kFoundNotReady, kFailed, kTimedOut };

// At most this many windows are searched in one pass.
inline constexpr std::size_t kWindowsPerPass = 6;

// The windows to search in pass `pass`: those never searched, the foreground window while its
// searches time out (three times), and those due again that moved, were not searched to the end,
// or are foreground or hovered; the foreground window first, the hovered one next, then z-order.
std::vector<std::uint64_t> choose_windows(std::span<const VisibleWindow> visible, const WindowSchedules& schedules,
                                          std::uint32_t pass, std::optional<std::uint64_t> foreground,
                                          std::optional<std::uint64_t> hovered);

// The schedule after a search of `search_ms` that ended with `outcome` in pass `pass`.
void update_window_schedule(WindowSchedule& schedule, WindowSearchOutcome outcome, std::uint32_t pass,
                            std::uint64_t search_ms, const core::ScreenRect& bounds, bool foreground);

}  // namespace qm::platform
