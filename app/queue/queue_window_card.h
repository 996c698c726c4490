#pragma once

#include <cstdint>
#include <memory>
#include <expected>
#include <optional>
#include <string>

#include "base/log.h"
#include "core/placement/screen_geometry.h"

namespace qm::app {

struct PopupRecord;

inline log::Logger& queue_window_log() { return log::get("quillmere_lib::queue_window"); }

// While the queue window is placed with its list of places closed, it is clipped to its card:
// the bands of the list margin above and below neither show nor take the pointer. Event-loop
// thread; a window call that fails is logged and otherwise ignored.
void clip_queue_window_to_card(PopupRecord& popup, std::optional<std::uint64_t> window);
void unclip_queue_window(PopupRecord& popup, std::optional<std::uint64_t> window);
// The end of placing for the queue window: hidden, unclipped, back at its card's size, with its
// no-activate and tool-window styles again (the job that the end of the mode posts).
void finish_queue_placing(PopupRecord& popup);

// The user drags the queue window by its card: outside positioning mode on a thread of its own
// that keeps it on the monitor under the pointer, and remembers where it was dropped; inside the
// mode the placing engine's drag. The error text to answer.
std::expected<void, std::string> start_queue_window_drag(const std::shared_ptr<PopupRecord>& popup);
// The drag's jobs on the event-loop thread.
void set_queue_window_pos(PopupRecord& popup, std::int32_t x, std::int32_t y, std::uint64_t window);
void end_queue_drag(PopupRecord& popup, std::uint64_t window, const core::ScreenRect& last,
                    const core::ScreenRect& start, bool moved);

// The queue window's part of the popup's seams: clipping from the placing engine and the
// popup's presses, and the end of positioning mode.
void install_queue_window_card(PopupRecord& popup);

}  // namespace qm::app
