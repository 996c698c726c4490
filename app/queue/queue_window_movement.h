#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/windows/queue/queue_window_record.h"
#include "core/placement/screen_geometry.h"

namespace qm::app {

// How the queue window gets to a new place: at once, gliding on its monitor, or faded out and in.
enum class QueueMoveKind : std::uint8_t { Snap, Glide, Fade };
std::string_view queue_move_kind_name(QueueMoveKind kind);

struct QueueMoveFacts {
  std::optional<core::ScreenRect> current;  // the visible window's rectangle, when it has one
  core::ScreenRect target;
  bool mode_changed = false;
  bool animating = false;      // a glide or cross-fade is under way
  bool animations_on = true;   // the system animates client areas
  bool same_monitor = false;   // both centres lie on one monitor
  std::uint32_t dpi = 96;      // of the current monitor
};

inline constexpr double kQueueGlideLimitDip = 600;

// A mere resize, or nothing animating, snaps; a short way on one monitor glides; the rest fades.
QueueMoveKind choose_queue_move(const QueueMoveFacts& facts);

// "360x162 at 100,200", or "unknown".
std::string queue_rect_text(const std::optional<core::ScreenRect>& rect);

// The number of moves left out before this one when it is to be logged (the count restarts);
// none when it is not.
std::optional<std::uint64_t> take_queue_move_log_turn(QueueMoveLog& log, std::chrono::steady_clock::time_point now,
                                                      bool mode_changed);
// "queue window moved (glide): Pinned, 400x156 at 0,0 -> 400x156 at 10,0[, 2 moves before it not logged]"
std::string queue_move_log_line(QueueMoveKind kind, std::string_view mode, const std::optional<core::ScreenRect>& from,
                                const std::optional<core::ScreenRect>& to, std::uint64_t left_out);

// One frame of a glide, posted to the event loop; `done` on the last, which lands on the target.
struct GlideStep {
  std::uint64_t generation = 0;
  std::uint64_t window = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool done = false;
  friend bool operator==(const GlideStep&, const GlideStep&) = default;
};

// A glide from `start` to the target's place, for the move `generation` of a window whose
// current move number `move_generation` reads. `post` hands a step to the event loop and fails
// when it has ended; `now` and `sleep` are the steady clock and a sleep unless a test sets them
// (a sleep that answers false gave up: the program is ending).
struct GlideRequest {
  std::function<std::uint64_t()> move_generation;
  std::function<bool(const GlideStep&)> post;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<bool(std::chrono::nanoseconds)> sleep;
  std::int32_t start_x = 0, start_y = 0;
  core::ScreenRect target;
  std::uint64_t generation = 0;
  std::uint64_t window = 0;
};

inline constexpr std::chrono::nanoseconds kGlideStep{8'000'000};
inline constexpr double kGlideSeconds = 0.16;

// The glide's loop: a step every 8 ms for 0.16 s with a cubic ease-out; it stops after the last
// step, when a step cannot be posted or a wait gives up, or as soon as a newer move has begun.
void animate_window_move(GlideRequest request);

}  // namespace qm::app
