#include "app/queue/queue_window_movement.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

namespace qm::app {

std::string_view queue_move_kind_name(QueueMoveKind kind) {
  switch (kind) {
    case QueueMoveKind::Snap: return "snap";
    case QueueMoveKind::Glide: return "glide";
    case QueueMoveKind::Fade: return "fade";
  }
  return "snap";
}

QueueMoveKind choose_queue_move(const QueueMoveFacts& facts) {
  if (!facts.current || facts.current->width < 1 || facts.current->height < 1) return QueueMoveKind::Snap;
  if (!facts.mode_changed && !facts.animating) return QueueMoveKind::Snap;
  if (!facts.animations_on) return QueueMoveKind::Snap;
  const core::ScreenRect& from = *facts.current;
  const core::ScreenRect& to = facts.target;
  if (from.x == to.x && from.y == to.y) return QueueMoveKind::Snap;
  if (core::right_of(from) == core::right_of(to) && core::bottom_of(from) == core::bottom_of(to))
    return QueueMoveKind::Snap;
  const double dx = static_cast<double>(to.x) - from.x, dy = static_cast<double>(to.y) - from.y;
  const double limit = static_cast<double>(core::scale_dip64(kQueueGlideLimitDip, facts.dpi));
  return facts.same_monitor && std::hypot(dx, dy) <= limit ? QueueMoveKind::Glide : QueueMoveKind::Fade;
}

std::string queue_rect_text(const std::optional<core::ScreenRect>& rect) {
  if (!rect) return "unknown";
  return fmt::format("{}x{} at {},{}", rect->width, rect->height, rect->x, rect->y);
}

std::optional<std::uint64_t> take_queue_move_log_turn(QueueMoveLog& log, std::chrono::steady_clock::time_point now,
                                                      bool mode_changed) {
  if (!log.window_start || now - *log.window_start >= std::chrono::seconds(1)) {
    log.window_start = now;
    log.logged = 0;
  }
  if (!mode_changed && log.logged >= 3) {
    ++log.left_out;
    return std::nullopt;
  }
  ++log.logged;
  return std::exchange(log.left_out, 0);
}

std::string queue_move_log_line(QueueMoveKind kind, std::string_view mode, const std::optional<core::ScreenRect>& from,
                                const std::optional<core::ScreenRect>& to, std::uint64_t left_out) {
  std::string line = fmt::format("queue window moved ({}): {}, {} -> {}", queue_move_kind_name(kind), mode,
                                 queue_rect_text(from), queue_rect_text(to));
  if (left_out > 0) line += fmt::format(", {} moves before it not logged", left_out);
  return line;
}

namespace {

std::int32_t eased_offset(double eased, std::int32_t distance) {
  const double offset = std::round(eased * distance);
  return std::isnan(offset) ? 0 : core::saturate_i32(static_cast<std::int64_t>(std::clamp(offset, -4.0e9, 4.0e9)));
}

}  // namespace

void animate_window_move(GlideRequest request) {
  if (!request.now) request.now = [] { return std::chrono::steady_clock::now(); };
  if (!request.sleep) request.sleep = [](std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
    return true;
  };
  const auto started = request.now();
  const std::int32_t dx = core::saturate_i32(std::int64_t{request.target.x} - request.start_x);
  const std::int32_t dy = core::saturate_i32(std::int64_t{request.target.y} - request.start_y);
  for (;;) {
    const double t = std::chrono::duration<double>(request.now() - started).count() / kGlideSeconds;
    const double p = std::min(t, 1.0);
    const double e = 1 - std::pow(1 - p, 3);
    GlideStep step;
    step.generation = request.generation;
    step.window = request.window;
    step.x = core::saturate_i32(std::int64_t{request.start_x} + eased_offset(e, dx));
    step.y = core::saturate_i32(std::int64_t{request.start_y} + eased_offset(e, dy));
    step.width = request.target.width;
    step.height = request.target.height;
    step.done = t >= 1;
    if (!request.post(step)) return;
    if (step.done || request.move_generation() != request.generation) return;
    if (!request.sleep(kGlideStep)) return;
  }
}

}  // namespace qm::app
