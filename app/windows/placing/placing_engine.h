#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/placement/placing_session.h"
#include "core/placement/screen_geometry.h"

namespace qm::platform {
struct MonitorIdentity;
}  // namespace qm::platform

namespace qm::app {

struct PopupState;

// Positioning mode's engine: the placing session is changed only by copying it out
// (`placing_snapshot`), changing the copy and storing it back (`commit_placing`) while its
// generation is unchanged; window work runs on the event-loop thread, never under the lock.

inline constexpr std::uint8_t kPlacingMove = 8;  // the drag kind that moves a window; 0 to 7 resize

std::expected<core::PlacingSession, std::string> placing_snapshot(PopupState& popup);
// Stores the copy when a session of its generation is still there; whether it did.
bool commit_placing(PopupState& popup, const core::PlacingSession& session);
// A new session of the next generation, stored as the current one (the start of the mode).
std::uint64_t store_new_placing_session(PopupState& popup, core::PlacingSession session);
// Drops the session and the keyboard's resize base (the end of the mode).
void drop_placing_session(PopupState& popup);

// The screen as the placing rules ask it, answered from the desktop and the current settings.
core::PlacingScreen placing_screen(const PopupState& popup);

// Moves both windows to their shown rectangles (the popup first when the queue window moved
// last) and reads back where they landed. `dragged` is the part a drag moves now.
void apply_placing_layout(PopupState& popup, core::PlacingSession& session, std::optional<core::PlacingPart> dragged,
                          bool dpi_aware);

// "popup:placing-state" to every window, when the state differs from the one sent last.
void emit_placing_state(PopupState& popup, bool queue_own);
// The current settings' `queuePlacement` reads "own".
bool queue_placement_own(const PopupState& popup);
std::string serialize_placing_state(const core::PlacingState& state);

// The popup takes the keyboard back from the queue window while the mode is on.
void placing_take_keyboard_back(PopupState& popup);
// The popup stands above the queue window while the mode is on.
void raise_popup_over_queue(PopupState& popup);
// The engine's part of the popup's seams: the keyboard's hand-back and the raise.
void install_placing(PopupState& popup);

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
std::expected<void, std::string> start_window_drag(const std::shared_ptr<PopupState>& popup, core::PlacingPart part);
// Starts the thread of a move (`kind` 8) or a resize of the popup (`kind` = direction), unless
// a drag runs already or the window or the cursor cannot be read.
void start_placing_thread(const std::shared_ptr<PopupState>& popup, core::PlacingPart part, std::uint8_t kind);
// The drags' clock: the desktop's steady time and sleep (the machine's when unset).
std::chrono::steady_clock::time_point placing_now(const PopupState& popup);
void placing_sleep(const PopupState& popup, std::chrono::milliseconds how_long);
// One step and the end of a drag, on the event-loop thread.
PlacingDrag placing_drag_step(PopupState& popup, PlacingDrag drag, std::int32_t cursor_x, std::int32_t cursor_y);
void placing_drag_end(PopupState& popup, const PlacingDrag& drag);

// The popup window's inner size in DIP at its monitor's DPI; none when it cannot be had.
std::optional<core::PopupDipSize> popup_size_dip(const PopupState& popup);

// Remembering a dragged window's place in a form that survives monitor changes.
std::expected<CustomPopupPosition, std::string> identify_popup_monitor(const PopupState& popup, std::uint64_t window);
core::QueueOwnPlace queue_own_place(const platform::MonitorIdentity& monitor, const core::ScreenRect& queue,
                                    std::uint32_t dpi, const core::ScreenRect& popup, Placement popup_place);
void remember_popup_place(PopupState& popup);
void remember_queue_place(PopupState& popup);

}  // namespace qm::app
