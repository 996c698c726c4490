#include "app/queue/move_queue_window.h"

#include <chrono>
#include <vector>

#include "app/queue/queue_window_card.h"
#include "app/queue/queue_window_mode.h"
#include "app/queue/queue_window_refresh.h"
#include "app/shell/shell.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/queue/queue_window_record.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

using core::ScreenRect;

constexpr std::chrono::milliseconds kCrossFadePause{120};

std::optional<std::size_t> monitor_holding_centre(const std::vector<core::MonitorArea>& monitors, const ScreenRect& r) {
  const std::int64_t cx = std::int64_t{r.x} + r.width / 2, cy = std::int64_t{r.y} + r.height / 2;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect& b = monitors[i].bounds;
    if (cx >= b.x && cx < core::right_of(b) && cy >= b.y && cy < core::bottom_of(b)) return i;
  }
  return std::nullopt;
}

bool same_monitor(const PopupRecord& popup, const ScreenRect& from, const ScreenRect& to) {
  const std::vector<core::MonitorArea> monitors = popup.screen->list_monitors();
  const auto a = monitor_holding_centre(monitors, from);
  const auto b = monitor_holding_centre(monitors, to);
  return a && b && *a == *b;
}

std::uint32_t window_dpi(const PopupRecord& popup, std::uint64_t window) {
  auto monitor = popup.screen->monitor_for_window(window);
  return monitor && monitor->dpi != 0 ? monitor->dpi : core::kUnscaledDpi;
}

platform::Done place(PopupRecord& popup, std::uint64_t window, const ScreenRect& r) {
  return popup.styles->move_window_dpi(window, r.x, r.y, r.width, r.height);
}

// The cross-fade's jump, once the content has faded out: stale once a newer move began.
void finish_cross_fade(PopupRecord& popup, std::uint64_t window, const ScreenRect& target, std::uint64_t generation) {
  QueueWindowRecord& queue = *popup.queue;
  if (queue.move_generation.load() != generation || queue.drag_active.load()) return;
  if (auto moved = place(popup, window, target); !moved)
    queue_window_log().warn("moving the queue window across failed: {}", platform_error_text(moved.error()));
  {
    std::lock_guard lock(queue.lock);
    queue.fading_across = false;
  }
  emit_queue_window_fade(popup, true, false);
}

void start_glide(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window, const ScreenRect& from,
                 const ScreenRect& target, std::uint64_t generation) {
  const std::shared_ptr<NoticeTimers> timers = popup->queue->timers;
  if (!timers || !popup->app) return;
  GlideRequest request;
  request.move_generation = [queue = popup->queue] { return queue->move_generation.load(); };
  request.post = [app = popup->app, weak = std::weak_ptr(popup)](const GlideStep& step) {
    // Held while posting: the records go before the shell does.
    auto holding = weak.lock();
    return holding && app
                          ->post([weak, step] {
                            if (auto held = weak.lock()) glide_queue_window(*held, step);
                          })
                          .has_value();
  };
  request.now = [timers] { return timers->now(); };
  request.sleep = [timers](std::chrono::nanoseconds d) {
    return timers->sleep_until(timers->now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d));
  };
  request.start_x = from.x;
  request.start_y = from.y;
  request.target = target;
  request.generation = generation;
  request.window = window;
  const bool started = runtime::Runtime::shared().post_blocking([request = std::move(request), timers]() mutable {
    struct Done {
      NoticeTimers& timers;
      ~Done() { timers.job_done(); }
    } done{*timers};
    animate_window_move(std::move(request));
  });
  if (!started) {
    // The runtime is ending: the window goes there at once.
    (void)place(*popup, window, target);
    std::lock_guard lock(popup->queue->lock);
    popup->queue->gliding = false;
  }
}

// An animated move begins: the move's generation, which supersedes every older one.
std::uint64_t begin_animation(QueueWindowRecord& queue, const ScreenRect& target, bool fade) {
  std::lock_guard lock(queue.lock);
  queue.last_target = target;
  const std::uint64_t generation = ++queue.move_generation;
  queue.gliding = !fade;
  queue.fading_across = fade;
  if (fade) queue.fade_generation = generation;
  return generation;
}

}  // namespace

void glide_queue_window(PopupRecord& popup, const GlideStep& step) {
  if (!popup.queue || !popup.styles) return;
  QueueWindowRecord& queue = *popup.queue;
  if (queue.move_generation.load() != step.generation || queue.drag_active.load()) return;
  if (auto moved = place(popup, step.window, {step.x, step.y, step.width, step.height}); !moved)
    queue_window_log().warn("gliding the queue window failed: {}", platform_error_text(moved.error()));
  if (step.done) {
    std::lock_guard lock(queue.lock);
    queue.gliding = false;
  }
}

void log_queue_move(PopupRecord& popup, QueueMoveKind kind, const std::optional<ScreenRect>& from,
                    const std::optional<ScreenRect>& to, bool mode_changed) {
  QueueWindowRecord& queue = *popup.queue;
  const auto now = queue.timers ? queue.timers->now() : std::chrono::steady_clock::now();
  std::optional<std::uint64_t> left_out;
  QueueWindowMode mode = QueueWindowMode::Hidden;
  {
    std::lock_guard lock(queue.lock);
    left_out = take_queue_move_log_turn(queue.move_log, now, mode_changed);
    mode = queue.mode.value_or(QueueWindowMode::Hidden);
  }
  if (left_out) queue_window_log().info("{}", queue_move_log_line(kind, queue_window_mode_name(mode), from, to, *left_out));
}

void move_queue_window(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window, const ScreenRect& target,
                       bool visible, bool mode_changed) {
  PopupRecord& p = *popup;
  QueueWindowRecord& queue = *p.queue;
  std::optional<ScreenRect> current;
  if (visible) {
    current = p.styles->window_rect(window);
    if (current && (current->width < 1 || current->height < 1)) current.reset();
  }
  QueueMoveFacts facts;
  facts.current = current;
  facts.target = target;
  facts.mode_changed = mode_changed;
  {
    std::lock_guard lock(queue.lock);
    facts.animating = queue.gliding || queue.fading_across;
  }
  if (current && (mode_changed || facts.animating)) {
    facts.animations_on = p.styles->client_area_animation_on();
    facts.same_monitor = same_monitor(p, *current, target);
    facts.dpi = window_dpi(p, window);
  }
  const QueueMoveKind kind = choose_queue_move(facts);

  std::optional<ScreenRect> landed = target;
  switch (kind) {
    case QueueMoveKind::Snap: {
      ++queue.move_generation;
      {
        std::lock_guard lock(queue.lock);
        queue.gliding = false;
        queue.fading_across = false;
      }
      if (auto moved = place(p, window, target); moved) {
        std::lock_guard lock(queue.lock);
        queue.last_target = target;
      } else {
        queue_window_log().warn("positioning the queue window failed: {}", platform_error_text(moved.error()));
      }
      landed = p.styles->window_rect(window);
      if (visible && needs_fade_in(queue)) emit_queue_window_fade(p, true, false);
      break;
    }
    case QueueMoveKind::Fade: {
      const std::uint64_t generation = begin_animation(queue, target, true);
      emit_queue_window_fade(p, false, false);
      after_queue_wait(popup, kCrossFadePause, [window, target, generation](const std::shared_ptr<PopupRecord>& held) {
        finish_cross_fade(*held, window, target, generation);
      });
      break;
    }
    case QueueMoveKind::Glide: {
      start_glide(popup, window, *current, target, begin_animation(queue, target, false));
      if (needs_fade_in(queue)) emit_queue_window_fade(p, true, false);
      break;
    }
  }
  if (current && *current != target) log_queue_move(p, kind, current, landed, mode_changed);
  if (p.seams.post_notice_refresh) p.seams.post_notice_refresh();
}

}  // namespace qm::app
