#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/json/json_fwd.h"
#include "core/placement/placing_session.h"
#include "core/placement/saved_place.h"
#include "core/placement/screen_geometry.h"

namespace qm::platform {
struct MonitorIdentity;
}  // namespace qm::platform

namespace qm::app {

struct PopupRecord;

// Positioning mode's engine: the placing session is changed only by copying it out
// (`placing_snapshot`), changing the copy and storing it back (`commit_placing`) while its
// generation is unchanged; window work runs on the event-loop thread, never under the lock.

inline constexpr std::uint8_t kPlacingMove = 8;  // the drag kind that moves a window; 0 to 7 resize

std::expected<core::PlacingSession, std::string> placing_snapshot(PopupRecord& popup);
// Stores the copy when a session of its generation is still there; whether it did.
bool commit_placing(PopupRecord& popup, const core::PlacingSession& session);
// A new session of the next generation, stored as the current one (the start of the mode).
std::uint64_t store_new_placing_session(PopupRecord& popup, core::PlacingSession session);
// Drops the session and the keyboard's resize base (the end of the mode).
void drop_placing_session(PopupRecord& popup);

// The settings in force (the defaults without a settings store).
AppSettings placing_settings(const PopupRecord& popup);
// The screen as the placing rules ask it, answered from the desktop and the current settings.
core::PlacingScreen placing_screen(const PopupRecord& popup);

// Where the popup would open (its visible rectangle) by a place (focus: its fallback), a monitor
// selection, a custom position and a size in DIP, the other settings as `settings` has them.
std::expected<core::ScreenRect, std::string> popup_rect_for_choice(const PopupRecord& popup, const AppSettings& settings,
                                                                   Placement place,
                                                                   const core::MonitorSelection& selection,
                                                                   const std::optional<CustomPopupPosition>& position,
                                                                   std::optional<core::PopupDipSize> size);
// The queue window's card for the session's queue choice: beside the popup by its spot, or at
// its own tile or place on the monitor its choice names.
std::expected<core::ScreenRect, std::string> queue_rect_for_choice(const PopupRecord& popup, const AppSettings& settings,
                                                                   const core::PlacingSession& session);
// The popup's visible rectangle for a size in DIP: a popup still on its tile is placed there
// anew, any other keeps its corner as far as the work area allows; an own-placed queue window
// in the way stops the growth. The size it took comes back beside the rectangle.
struct ResizedPopup {
  core::ScreenRect rect;
  core::PopupDipSize size;
};
std::expected<ResizedPopup, std::string> resize_step_rect(const PopupRecord& popup, const core::PlacingScreen& screen,
                                                          const core::PlacingSession& session,
                                                          core::PopupDipSize present, core::PopupDipSize target);
// The popup window's maximum size while it is placed: the size limits of `work_area`'s monitor,
// asked of the window shell only when they changed.
void set_popup_max_size(PopupRecord& popup, const core::ScreenRect& work_area, std::uint32_t dpi);

// The shared end of a positioning command or step: both windows laid out from the changed copy,
// the copy stored while its generation stands, then the state event and the notice window's
// refresh; whether it was stored.
bool commit_placing_change(PopupRecord& popup, core::PlacingSession& session);

// The delayed reveal of one start of the mode (its token): after 100 ms on a thread of its own,
// the event loop takes the cloak off both windows, unless the popup was hidden or a newer start
// cloaked it since, and gives the popup the keyboard unless the queue window has it.
void reveal_placing_later(const std::shared_ptr<PopupRecord>& popup, std::uint64_t token);
void reveal_placing(PopupRecord& popup, std::uint64_t token);

// A hold on the queue window's refreshes while a save of the places runs; its release posts one
// refresh.
class QueueRefreshHold {
 public:
  explicit QueueRefreshHold(PopupRecord& popup);
  ~QueueRefreshHold();
  QueueRefreshHold(const QueueRefreshHold&) = delete;
  QueueRefreshHold& operator=(const QueueRefreshHold&) = delete;

 private:
  PopupRecord& popup_;
};

// The measuring job of a save, on the event loop: the place to save from the session and the
// windows, with the hold on the queue window's refreshes. It ends the mode and hides the popup
// (a failure also tells the pages that nothing was saved), unless the mode was not open.
struct PlaceToSave {
  core::SavedPlace place;
  std::shared_ptr<QueueRefreshHold> hold;
};
std::expected<PlaceToSave, std::string> measure_place_to_save(PopupRecord& popup);

// Moves both windows to their shown rectangles (the popup first when the queue window moved
// last) and reads back where they landed. `dragged` is the part a drag moves now.
void apply_placing_layout(PopupRecord& popup, core::PlacingSession& session, std::optional<core::PlacingPart> dragged,
                          bool dpi_aware);

// "popup:placing-state" to every window, when the state differs from the one sent last.
void emit_placing_state(PopupRecord& popup, bool queue_own);
// The current settings' `queuePlacement` reads "own".
bool queue_placement_own(const PopupRecord& popup);
std::string serialize_placing_state(const core::PlacingState& state);
// The state as its JSON (the keys in their order).
json::Json placing_state_json(const core::PlacingState& state);

// The popup takes the keyboard back from the queue window while the mode is on.
void placing_take_keyboard_back(PopupRecord& popup);
// The popup stands above the queue window while the mode is on.
void raise_popup_over_queue(PopupRecord& popup);
// The engine's part of the popup's seams: the keyboard's hand-back and the raise.
void install_placing(PopupRecord& popup);

// A drag of one window, following the pointer on a thread of its own.
struct PlacingDrag {
  core::ScreenRect start_rect;  // the dragged window's window rectangle at the start
  std::uint64_t generation = 0;
  std::int32_t start_x = 0, start_y = 0;
  std::uint8_t kind = kPlacingMove;
  core::PlacingPart part = core::PlacingPart::Popup;
  std::uint8_t status = 0;  // 0 nothing moved yet, 1 moved, 2 stop
};

// The start of a pointer-driven move of the popup or the queue window; the error text to answer.
std::expected<void, std::string> start_window_drag(const std::shared_ptr<PopupRecord>& popup, core::PlacingPart part);
// Starts the thread of a move (`kind` 8) or a resize of the popup (`kind` = direction), unless
// a drag runs already or the window or the cursor cannot be read.
void start_placing_thread(const std::shared_ptr<PopupRecord>& popup, core::PlacingPart part, std::uint8_t kind);
// The drags' clock: the desktop's steady time and sleep (the machine's when unset).
std::chrono::steady_clock::time_point placing_now(const PopupRecord& popup);
void placing_sleep(const PopupRecord& popup, std::chrono::milliseconds how_long);
// One step and the end of a drag, on the event-loop thread.
PlacingDrag placing_drag_step(PopupRecord& popup, PlacingDrag drag, std::int32_t cursor_x, std::int32_t cursor_y);
void placing_drag_end(PopupRecord& popup, const PlacingDrag& drag);

// The popup window's inner size in DIP at its monitor's DPI; none when it cannot be had.
std::optional<core::PopupDipSize> popup_size_dip(const PopupRecord& popup);

// Remembering a dragged window's place in a form that survives monitor changes.
std::expected<CustomPopupPosition, std::string> identify_popup_monitor(const PopupRecord& popup, std::uint64_t window);
core::PlacedMonitor placed_monitor(const platform::MonitorIdentity& monitor, std::uint32_t dpi);
void remember_popup_place(PopupRecord& popup);
void remember_queue_place(PopupRecord& popup);

}  // namespace qm::app
