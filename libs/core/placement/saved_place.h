#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/placement/dragged_window.h"
#include "core/placement/placing_session.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"

namespace qm::core {

// Saving positioning mode: what the session and the windows say of the user's arrangement, and
// how it is written back into the settings keys the session was made from.

// A monitor as a remembered place names it: its identity, its work area and its DPI.
struct PlacedMonitor {
  std::optional<std::string> id;
  std::string name;
  ScreenRect work_area;
  std::uint32_t dpi = 96;  // 0 counts as 96
};

// A window's outer corner at (x, y) as DIP from the monitor's work area.
CustomPopupPosition position_on_monitor(const PlacedMonitor& monitor, std::int64_t x, std::int64_t y);
// The own-placed queue window's place: where it stands and how it holds beside the popup.
QueueOwnPlace queue_own_place(const PlacedMonitor& monitor, const ScreenRect& queue, const ScreenRect& popup,
                              Placement popup_place);

// What the windows said when the mode ended.
struct PopupMeasure {
  CustomPopupPosition where_it_stands;  // the popup window's outer corner on its monitor
  FrameInsets insets;
  PlacedMonitor home_monitor;  // the monitor of the popup's home rectangle
  PopupDipSize size;
};
struct QueueMeasure {
  ScreenRect rect;  // the card, without the place list's margins
  PlacedMonitor monitor;
};

// How an own-placed queue window that the user did not move followed the popup.
enum class QueueFollow : std::uint8_t { None, MovedWithPopup, HoldChanged };

struct SavedQueuePlace {
  MonitorSelection monitor;
  bool monitor_changed = false;
  bool monitor_written = false;
  bool at_popup = true;
  std::optional<QueuePopupSpot> spot;
  bool moved = false;
  Placement own_placement = Placement::BottomRight;  // its tile at home, else custom
  QueueMeasure measured;
  bool moved_since_start = false;
  QueueFollow follow = QueueFollow::None;
};

struct SavedPlace {
  MonitorSelection popup_monitor;
  bool popup_monitor_changed = false;
  CustomPopupPosition own_position;
  PopupDipSize size;
  PlacingMode mode = PlacingMode::Place;
  bool fallback_is_place = false;
  bool mode_counts_changed = false;  // moved freely, or the mode or fallback changed
  bool moved_freely = false;
  // Moved freely, or to a tile, a monitor or the defaults by a positioning command.
  bool popup_moved = false;
  Placement own_placement = Placement::BottomRight;  // the tile at home, else custom
  bool becomes_custom = false;
  bool moved_since_start = false;
  bool size_changed = false;
  bool size_reset = false;
  ScreenRect popup_rect;  // where the popup stands, for the queue window's hold
  Placement popup_place = Placement::BottomRight;
  std::optional<SavedQueuePlace> queue;
};

// The place to save from the session, the settings in force and the windows' measurements (the
// queue's whenever the session has a queue part).
SavedPlace build_saved_place(const PlacingSession& session, const AppSettings& settings, const PopupMeasure& popup,
                             const std::optional<QueueMeasure>& queue);

// Writes the place into a copy of the settings: the inverse of `new_placing_session`, so that a
// session in which nothing moved writes the settings back as they were.
void apply_place_to_settings(AppSettings& settings, const SavedPlace& place);

}  // namespace qm::core
