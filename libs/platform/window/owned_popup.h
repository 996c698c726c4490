#pragma once

#include <cstdint>
#include <optional>

#include "core/placement/screen_geometry.h"

namespace qm::os {
class Windows;
}

namespace qm::platform {

// Whether a visible window of `window`'s thread, owned by it (its root owner), stands over
// `anchor`, the place a preview would take: an autocomplete list or a menu of the program's own.
// No for no anchor or a window that is gone.
bool popup_overlaps_anchor(const os::Windows& windows, std::uint64_t window, const std::optional<core::ScreenRect>& anchor);

}  // namespace qm::platform
