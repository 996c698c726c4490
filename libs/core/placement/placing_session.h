#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/placement/screen_geometry.h"
#include "core/settings/app_settings.h"

namespace qm::core {

// Positioning mode's record of both windows and every choice made so far. Rectangles are
// physical pixels of the visible windows (the popup without its invisible frame, the queue
// window without the place list's margins).

enum class PlacingMode : std::uint8_t { Cursor = 0, Place = 1, Focus = 2 };
// The window a positioning step concerns; written "Popup" and "Queue" in log lines.
enum class PlacingPart : std::uint8_t { Popup = 0, Queue = 1 };
std::string_view placing_part_name(PlacingPart part);

struct MonitorSelection {
  MonitorChoice monitor = MonitorChoice::ActiveWindow;
  std::optional<SavedMonitor> fixed_monitor;
  friend bool operator==(const MonitorSelection&, const MonitorSelection&) = default;
};

// The own-placed queue window's remembered place: where it stood on which monitor, and how it
// holds to the screen's edges.
struct QueueOwnPlace {
  CustomPopupPosition position;
  QueueSpotHold hold;
  friend bool operator==(const QueueOwnPlace&, const QueueOwnPlace&) = default;
};

// What the page shows of the session ("popup:placing-state").
struct PlacingQueueView {
  bool at_popup = false;
  std::string spot;  // a spot's place name, or "custom"
  friend bool operator==(const PlacingQueueView&, const PlacingQueueView&) = default;
};
struct PlacingListRoom {
  std::uint32_t margin = 0, above = 0, below = 0;
  friend bool operator==(const PlacingListRoom&, const PlacingListRoom&) = default;
};
struct PlacingState {
  Placement popup = Placement::Center;
  std::optional<Placement> popup_fallback;
  std::optional<PlacingQueueView> queue;
  MonitorSelection popup_monitor;
  std::optional<MonitorSelection> queue_monitor;
  std::optional<PlacingListRoom> queue_list;
  friend bool operator==(const PlacingState&, const PlacingState&) = default;
};

struct PlacingSession {
  MonitorSelection popup_monitor;
  MonitorSelection queue_monitor;
  bool queue_part = false;  // false: the queue window takes no part in this session
  std::optional<QueuePopupSpot> queue_spot;
  ScreenRect queue_home, queue_shown, queue_home_at_start, queue_shown_at_start;
  Placement queue_own_placement = Placement::BottomRight;
  bool queue_moved = false;
  bool queue_at_popup = true;
  ScreenRect popup_home, popup_shown, popup_home_at_start, popup_shown_at_start;
  PlacingMode popup_mode = PlacingMode::Place;
  Placement popup_place = Placement::Center;
  bool fallback_is_place = false;
  bool popup_moved_freely = false;
  std::int32_t gap = 6;
  bool queue_moved_last = false;
  bool changed = false;  // the popup's rectangle was set: its size is saved
  // What the positioning commands changed, so that saving writes exactly that: the popup's mode
  // or fallback, its size put back to the default, a place the commands moved it to (a tile, a
  // monitor, the defaults), and each part's monitor choice (the queue's also while it goes with
  // the popup).
  bool mode_changed = false;
  bool size_reset = false;
  bool popup_marked_moved = false;
  bool popup_monitor_changed = false;
  bool queue_monitor_changed = false;
  bool queue_monitor_written = false;
  std::optional<CustomPopupPosition> remembered_popup_place;
  std::optional<QueueOwnPlace> remembered_queue_place;
  std::optional<PlacingState> last_emitted_state;
  std::uint64_t generation = 0;
  std::uint32_t rows_shown = 1;
  std::uint32_t list_margin = 0;
};

// One monitor as the rules see it: its work area and DPI (0 counts as 96).
struct PlacingMonitor {
  ScreenRect work_area;
  std::uint32_t dpi = 96;
};

// A size in DIP that stands in for the settings' `popupWidth` and `popupHeight`.
using PopupDipSize = std::pair<std::uint32_t, std::uint32_t>;

// What the rules ask of the screen; the program answers from the desktop.
struct PlacingScreen {
  // The monitor nearest the rectangle's centre; an error text when there is none.
  std::function<std::expected<PlacingMonitor, std::string>(const ScreenRect&)> monitor_for_rect;
  std::function<std::vector<MonitorArea>()> list_monitors;
  // Where the popup would open (its visible rectangle) by a place, a monitor selection and a
  // size, the other settings as they are; an error text when it cannot be told.
  std::function<std::expected<ScreenRect, std::string>(Placement, const MonitorSelection&,
                                                       std::optional<PopupDipSize>)>
      popup_rect_for_choice;
};

bool is_anchor_tile(Placement place);

// The work area for a rectangle: of the monitors, the one it overlaps most, else the nearest.
ScreenRect work_area_for_rect(const PlacingScreen& screen, const ScreenRect& rect);

// The queue window beside the popup rectangle by the spot, sized for the rows.
std::expected<ScreenRect, std::string> queue_window_size(const PlacingScreen& screen,
                                                         const std::optional<QueuePopupSpot>& spot,
                                                         const ScreenRect& popup, std::uint32_t rows_shown);

// The candidate of the moving part, moved out of the other part's way (enlarged by the gap).
ScreenRect keep_parts_apart(const PlacingSession& session, PlacingPart moving, const ScreenRect& candidate,
                            const ScreenRect& area);

struct QueueRects {
  bool changed = false;
  ScreenRect shown, home;
};
std::expected<QueueRects, std::string> queue_rects_for_popup(const PlacingScreen& screen,
                                                             const PlacingSession& session,
                                                             const ScreenRect& popup, bool strict);
std::expected<void, std::string> refit_queue_rects(const PlacingScreen& screen, PlacingSession& session);
bool set_popup_rect(const PlacingScreen& screen, PlacingSession& session, const ScreenRect& rect, bool strict);
bool parts_apart(const PlacingSession& session);
bool popup_size_fits(const PlacingScreen& screen, const PlacingSession& session, std::uint32_t width,
                     std::uint32_t height);

// After a change of a choice: the gap at the popup, then the part moved last keeps its place
// and the other steps out of its way.
void refresh_placing_gap(const PlacingScreen& screen, PlacingSession& session);
void keep_placing_parts_apart(const PlacingScreen& screen, PlacingSession& session);

// The page's view of the session; `queue_own` is the settings' `queuePlacement` reading "own".
PlacingState build_placing_state(const PlacingScreen& screen, const PlacingSession& session, bool queue_own);

// The first session of the mode from the stored settings and where the windows start (the queue
// window takes part when it has a rectangle); the caller gives the generation, the rows shown and
// the list margin. Saving writes the same keys back (the inverse mapping).
PlacingSession new_placing_session(const AppSettings& settings, const ScreenRect& popup,
                                   const std::optional<ScreenRect>& queue);

}  // namespace qm::core
