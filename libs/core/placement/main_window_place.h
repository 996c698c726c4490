#pragma once

#include <span>

#include "core/placement/screen_geometry.h"

namespace qm::core {

// The main window can be taken hold of: on some monitor (its whole rectangle, not the work
// area) its span overlaps by at least 100 pixels across and its top 40 rows (the title bar)
// lie wholly inside. Physical pixels.
bool title_bar_on_a_monitor(const ScreenRect& window, std::span<const MonitorArea> monitors);

// The window's place centred in `area`, its size kept.
ScreenRect centred_in(const ScreenRect& window, const ScreenRect& area);

}  // namespace qm::core
