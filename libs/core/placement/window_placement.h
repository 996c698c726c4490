#pragma once

#include "core/placement/screen_geometry.h"
#include "core/settings/settings_values.h"

namespace qm::core {

// The margin kept from the work area's edges: physical pixels, not scaled.
inline constexpr std::int64_t kPlacementMargin = 8;

// Window sizes in device-independent pixels.
struct DipSize {
  double width = 0;
  double height = 0;
};

// The popup (or any window placed by the user's placement setting) on the context's monitor.
ScreenRect place_window_rect(const MonitorContext& context, Placement kind, DipSize size);

// Corners of the work area: bit 0 right, bit 1 bottom.
enum class Corner : std::uint8_t { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

ScreenRect place_in_corner(const MonitorContext& context, Corner corner, DipSize size);

// The field-search box (400 x 280 DIP) next to the caret; `above` when it went above it.
struct FieldSearchBox {
  ScreenRect rect;
  bool above = false;
  friend bool operator==(const FieldSearchBox&, const FieldSearchBox&) = default;
};
FieldSearchBox place_field_search_box(const MonitorContext& context, const ScreenRect& caret);

// The notice card (168 x 80 DIP) centred on a rectangle, kept inside the work area.
ScreenRect center_notice_rect(const MonitorContext& context, const ScreenRect& on);

}  // namespace qm::core
