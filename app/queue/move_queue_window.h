#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/queue/queue_window_movement.h"
#include "core/placement/screen_geometry.h"

namespace qm::app {

struct PopupRecord;

// Gets the queue window to `target` (event loop): a snap, a glide of 0.16 s on its monitor, or a
// cross-fade (out, jump, in) across monitors or long ways, as `choose_queue_move` says. Every
// newer move, hide or drag supersedes the steps of an older one. The notice window re-places
// itself afterwards.
void move_queue_window(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window, const core::ScreenRect& target,
                       bool visible, bool mode_changed);

// One step of a glide (event loop): placed while its move is the current one and no drag runs.
void glide_queue_window(PopupRecord& popup, const GlideStep& step);

// The move's line in the log, at most three a second unless the mode changed.
void log_queue_move(PopupRecord& popup, QueueMoveKind kind, const std::optional<core::ScreenRect>& from,
                    const std::optional<core::ScreenRect>& to, bool mode_changed);

}  // namespace qm::app
