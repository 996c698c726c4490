#pragma once

#include <optional>

#include "core/placement/screen_geometry.h"

namespace qm::core {

// A box of the popup page in CSS pixels, relative to its viewport, as the page measured it.
struct CssRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CssRect&, const CssRect&) = default;
};

// The page's box on the screen: the popup's client area's top-left corner plus the box scaled by
// the monitor's DPI / 96 (0 counts as 96). Each rounded value is clamped to 32 bits, a value that
// is no number counts as 0, and the sums saturate.
ScreenRect anchor_on_screen(const ScreenRect& client, std::uint32_t dpi, const CssRect& anchor);

// Where the copy confirmation goes: the card centred on the anchor's box, or on the whole client
// area without an anchor; none when the client area has a negative side.
std::optional<ScreenRect> copy_confirmation_rect(const MonitorContext& monitor, const ScreenRect& client,
                                                 const std::optional<CssRect>& anchor);

}  // namespace qm::core
