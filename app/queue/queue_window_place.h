#pragma once

#include <cstdint>
#include <optional>

#include "app/windows/queue/queue_window_record.h"
#include "core/placement/screen_geometry.h"

namespace qm {
struct AppSettings;
}  // namespace qm

namespace qm::app {

struct PopupRecord;

// Where the queue window belongs outside positioning mode, as the refresh asks it (event loop):
// the place the user dragged it to while its monitor is there and `queuePlacement` is the one it
// was dragged under, else its own placement ("own"), else beside the open popup, beside the place
// the popup would take (pinned), or in the tray corner. `height_dip` is the card's height. None
// when no place can be found (the tray's or the own monitor cannot be read; logged).
std::optional<core::ScreenRect> place_queue_window(PopupRecord& popup, const AppSettings& settings,
                                                   QueueWindowMode mode, std::uint64_t visible_rows,
                                                   double height_dip);

}  // namespace qm::app
