#pragma once

#include "core/placement/screen_geometry.h"
#include "core/placement/window_placement.h"

namespace qm::core {

// The monitor a window near the tray opens on, and the corner of its work area nearest the tray.
struct TrayAnchor {
  MonitorContext context;
  Corner corner = Corner::kBottomRight;
  friend bool operator==(const TrayAnchor&, const TrayAnchor&) = default;
};

// The screen edge the taskbar sits on.
enum class TaskbarSide : std::uint8_t { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// The work area without the taskbar, when the taskbar overlaps it (an auto-hiding taskbar
// does): it starts after a taskbar on the left or top and ends before one on the right or
// bottom. Lengths that would become negative become 0.
ScreenRect narrow_by_taskbar(const ScreenRect& work, TaskbarSide side, const ScreenRect& taskbar);

// The corner of the work area on whose side of both centre lines the point lies.
Corner corner_of_point(const ScreenRect& work, std::int32_t x, std::int32_t y);

}  // namespace qm::core
