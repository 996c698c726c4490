#pragma once

#include <cstdint>
#include <optional>

#include "app/windows/popup/popup_request.h"

namespace qm::app {

struct PopupRecord;

// Who has the keyboard while the popup is open: the target keeps the foreground while key
// capture collects its keys for the popup, or the popup is the foreground window.

// "popup:keys" with `popup_is_foreground`, "popup:capturing" with the value; nothing while the
// popup window is missing.
void emit_popup_keys(PopupRecord& popup);
void emit_popup_capturing(PopupRecord& popup, bool capturing);

// Keys are being captured for the popup.
bool key_capture_active(const PopupRecord& popup);
// The foreground window is the popup, or the queue window while positioning mode is open.
bool foreground_is_popup(const PopupRecord& popup, std::optional<std::uint64_t> popup_window);
// The popup holds the keys: captured for it, or it is in front.
bool popup_is_foreground(const PopupRecord& popup);
// Key capture is not tried on this target (the popup takes the foreground instead): a window of
// this program, of a process above this one's integrity, with a Chinese, Japanese or Korean
// layout, or while a screen reader runs.
bool key_capture_unsuitable(const PopupRecord& popup, std::uint64_t target);

// Captures the target's keys for the popup unless either window is missing, they are one, or the
// target is unsuitable; "popup:capturing" true once it runs. `try_capture_keys_for_popup` first
// tells field assist that the popup takes the keys.
bool start_popup_key_capture(PopupRecord& popup, std::optional<std::uint64_t> target,
                             std::optional<std::uint64_t> popup_window);
bool try_capture_keys_for_popup(PopupRecord& popup, std::optional<std::uint64_t> target,
                                std::optional<std::uint64_t> popup_window);

// Brings a window to the front, with attached input when the system refuses; whether it came.
bool force_foreground(PopupRecord& popup, std::optional<std::uint64_t> window);

// A sticky popup takes the keys back from the foreground window `foreground`, remembered as the
// paste target (not the queue window), by capture, or else by taking the foreground.
void sticky_popup_take_back(PopupRecord& popup, std::optional<std::uint64_t> foreground,
                            std::optional<std::uint64_t> popup_window);
// The foreground window becomes the paste target unless it is the popup or the queue window.
void remember_foreground_target(PopupRecord& popup);

// The window-event handler's call each time the popup window gains or loses the focus.
void popup_focus_lost(PopupRecord& popup, bool focused);
// The hotkey's and the tray's opener: shows a hidden popup, hides a visible one, and hands a
// sticky popup's keys back or takes them.
void toggle_popup_from_hotkey(PopupRecord& popup, OpenStart press, PopupRequest request);

// The edit card takes the real keyboard (true when the popup is then in front), and gives it back.
bool popup_editor_take_keyboard(PopupRecord& popup);
void popup_editor_release_keyboard(PopupRecord& popup);
// The popup's window takes the focus only as it was made to again, when the edit card had it
// accept the focus.
void popup_give_keyboard_back(PopupRecord& popup);

// Ends positioning mode when it is open; whether it was.
bool end_queue_placing(PopupRecord& popup);
// "popup:placing-ended" with `saved`.
void end_placing(PopupRecord& popup, bool saved);
// Takes off the cloak and the switched-off transitions of positioning mode.
void restore_popup_transitions(PopupRecord& popup);

}  // namespace qm::app
