#include "app/queue/queue_window_card.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/queue/queue_window_data.h"
#include "app/queue/queue_window_movement.h"
#include "app/queue/queue_window_refresh.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/dragged_window.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/pointer_state.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

using core::ScreenRect;
using std::chrono::milliseconds;

constexpr milliseconds kDragPoll{12};
constexpr std::chrono::seconds kLongestDrag{120};

bool usable(const std::optional<ScreenRect>& r) { return r && r->width >= 1 && r->height >= 1; }

std::uint32_t dpi_of_window(const PopupRecord& popup, std::uint64_t window) {
  if (!popup.screen) return core::kUnscaledDpi;
  auto monitor = popup.screen->monitor_for_window(window);
  return monitor && monitor->dpi != 0 ? monitor->dpi : core::kUnscaledDpi;
}


// Clears the drag flag when the end job is done with, run or dropped unrun. Never copied: a copy's
// end would clear the flag while the end job is still to run.
struct DragFlagRelease {
  explicit DragFlagRelease(std::shared_ptr<QueueWindowRecord> q) : queue(std::move(q)) {}
  DragFlagRelease(const DragFlagRelease&) = delete;
  DragFlagRelease& operator=(const DragFlagRelease&) = delete;
  ~DragFlagRelease() {
    if (queue) queue->drag_active.store(false);
  }
  std::shared_ptr<QueueWindowRecord> queue;
};

void drag_queue_window(std::stop_token stop, PopupRecord& popup) {
  QueueWindowRecord& queue = *popup.queue;
  const auto window = queue_window_hwnd(popup);
  const auto start = window ? popup.styles->window_rect(*window) : std::nullopt;
  const auto cursor0 = popup.pointer->cursor();
  if (!usable(start) || !cursor0) {
    queue.drag_active.store(false);
    return;
  }
  const auto started = placing_now(popup);
  const core::GrabPoint grab{static_cast<double>(std::int64_t{cursor0->first} - start->x) / start->width,
                             static_cast<double>(std::int64_t{cursor0->second} - start->y) / start->height};
  ScreenRect last = *start;
  while (!stop.stop_requested() && popup.pointer->primary_button_down()) {
    if (placing_now(popup) - started >= kLongestDrag || queue.placing.load()) break;
    const auto current = popup.styles->window_rect(*window);
    const auto cursor = popup.pointer->cursor();
    if (cursor && usable(current)) {
      const auto monitors = popup.screen->list_monitors();
      auto target = core::place_dragged_window(monitors, cursor->first, cursor->second, grab, current->width,
                                               current->height, {});
      if (target && *target != *current) {
        (void)popup.app->post([&popup, x = target->x, y = target->y, w = *window] { set_queue_window_pos(popup, x, y, w); });
        last = *target;
      }
    }
    placing_sleep(popup, kDragPoll);
  }
  auto release = std::make_shared<DragFlagRelease>(popup.queue);
  const bool moved = last != *start;
  auto posted = popup.app->post([&popup, release, w = *window, last, s = *start, moved] {
    end_queue_drag(popup, w, last, s, moved);
  });
  if (!posted) queue_window_log().warn("ending the queue window's drag failed: {}", posted.error());
}

}  // namespace

void clip_queue_window_to_card(PopupRecord& popup, std::optional<std::uint64_t> window) {
  if (!popup.queue || !window || !popup.styles || !popup.queue->placing.load()) return;
  std::uint32_t margin = 0;
  {
    std::lock_guard lock(popup.queue->lock);
    if (popup.queue->queue_list_open) return;
    margin = popup.queue->list_margin.value_or(0);
  }
  auto rect = popup.styles->window_rect(*window);
  if (!usable(rect)) return;
  const std::int32_t inset = core::scale_dip(margin, dpi_of_window(popup, *window));
  const std::int64_t card = std::int64_t{rect->height} - 2 * std::int64_t{inset};
  const QueueCardClip wanted{true, 0, inset, rect->width, card < 1 ? 0 : core::saturate_i32(card)};
  {
    std::lock_guard lock(popup.queue->clip_lock);
    if (popup.queue->card_clip == wanted) return;
  }
  auto set = popup.styles->set_round_region(*window, platform::RoundRegion{0, inset, wanted.width, wanted.height, 0});
  if (!set) {
    queue_window_log().warn("clipping the queue window to its card failed: {}", platform_error_text(set.error()));
    return;
  }
  std::lock_guard lock(popup.queue->clip_lock);
  popup.queue->card_clip = wanted;
}

void unclip_queue_window(PopupRecord& popup, std::optional<std::uint64_t> window) {
  if (!popup.queue || !popup.styles) return;
  {
    std::lock_guard lock(popup.queue->clip_lock);
    if (!popup.queue->card_clip.clipped) return;
  }
  auto removed = popup.styles->set_round_region(window.value_or(0), std::nullopt);
  if (!removed) {
    queue_window_log().warn("the queue window stays clipped: {}", platform_error_text(removed.error()));
    return;
  }
  std::lock_guard lock(popup.queue->clip_lock);
  popup.queue->card_clip.clipped = false;
}

void finish_queue_placing(PopupRecord& popup) {
  if (!popup.queue || !popup.styles) return;
  QueueWindowRecord& queue = *popup.queue;
  const auto window = queue_window_hwnd(popup);
  std::optional<ScreenRect> card = window ? window_rect_on_monitor(popup, *window) : std::nullopt;
  if (!queue.placing.exchange(false)) return;
  queue.placing_shown.store(false);
  ++queue.move_generation;
  {
    std::lock_guard lock(queue.lock);
    queue.queue_list_open = false;
  }
  if (window) {
    const auto popup_window = popup_hwnd(popup);
    if (foreground_window(popup) == window && popup_visible(popup) && !force_foreground(popup, popup_window))
      queue_window_log().debug("the popup did not take the keyboard back");
    if (auto hidden = popup.styles->hide_window(*window); !hidden)
      queue_window_log().debug("hiding the queue window failed: {}", platform_error_text(hidden.error()));
    unclip_queue_window(popup, window);
    if (card && card->height > 0) {
      if (auto sized = popup.styles->place_window(*window, card->x, card->y, card->width, card->height, false); !sized)
        queue_window_log().warn("the queue window keeps the size it had while placed: {}",
                                platform_error_text(sized.error()));
    }
    if (auto styled = popup.styles->set_window_no_activate_tool(*window); !styled)
      queue_window_log().warn("queue window style not applied: {}", platform_error_text(styled.error()));
    if (popup.app && popup.state && popup.state->settings)
      emit_queue_window_data(*popup.app, build_queue_window_data(queue, popup.state->settings->current_settings()));
  }
  {
    std::lock_guard lock(queue.lock);
    queue.fade_out_since.reset();
    queue.gliding = false;
    queue.fading_across = false;
    queue.list_margin.reset();
  }
  if (popup.seams.post_notice_refresh) popup.seams.post_notice_refresh();
}

std::expected<void, std::string> start_queue_window_drag(const std::shared_ptr<PopupRecord>& popup) {
  if (popup->placing_active.load()) return start_window_drag(popup, core::PlacingPart::Queue);
  if (!popup->queue || !popup->pointer || !popup->styles || !popup->screen || !popup->app) return {};
  QueueWindowRecord& queue = *popup->queue;
  if (queue.drag_active.exchange(true)) return {};  // one drag at a time
  // The drag supersedes any glide or cross-fade, and a window fading in shows at once.
  ++queue.move_generation;
  bool fade_in = false;
  {
    std::lock_guard lock(queue.lock);
    queue.gliding = false;
    queue.fading_across = false;
    const QueueWindowMode mode = queue.mode.value_or(QueueWindowMode::Hidden);
    fade_in = !queue.fade_out_since && mode != QueueWindowMode::Hidden;
  }
  if (fade_in) emit_queue_window_fade(*popup, true, false);
  std::lock_guard lock(popup->placing.thread_lock);
  if (popup->placing.queue_window_drag.joinable()) popup->placing.queue_window_drag.join();  // ended: the flag was clear
  try {
    popup->placing.queue_window_drag = std::jthread(drag_queue_window, std::ref(*popup));
  } catch (const std::system_error& e) {
    queue_window_log().warn("the queue window's drag could not start: {}", e.what());
    popup->queue->drag_active.store(false);
  }
  return {};
}

void set_queue_window_pos(PopupRecord& popup, std::int32_t x, std::int32_t y, std::uint64_t window) {
  if (!popup.styles) return;
  if (auto moved = popup.styles->place_window(window, x, y, 0, 0, true); !moved)
    queue_window_log().warn("moving the queue window failed: {}", platform_error_text(moved.error()));
}

void end_queue_drag(PopupRecord& popup, std::uint64_t window, const ScreenRect& last, const ScreenRect& start, bool moved) {
  if (!popup.queue || !popup.styles) return;
  QueueWindowRecord& queue = *popup.queue;
  if (moved) {
    const auto rect = popup.styles->window_rect(window);
    if (!queue.placing.load() && usable(rect) && popup.screen) {
      auto identity = popup.screen->monitor_identity_of_window(window);
      auto monitor = popup.screen->monitor_for_window(window);
      if (identity && monitor) {
        const std::uint32_t dpi = monitor->dpi ? monitor->dpi : core::kUnscaledDpi;
        const QueuePlacement placement = popup.state && popup.state->settings
                                             ? popup.state->settings->current_settings().queue_placement
                                             : QueuePlacement::Popup;
        const auto dip = [dpi](std::int64_t px) { return core::round_px(static_cast<double>(px) * 96.0 / dpi); };
        std::lock_guard lock(queue.place_lock);
        queue.dragged_place = QueueDraggedPlace{identity->id.value_or(""), identity->device_name, monitor->work_area,
                                                dip(std::int64_t{rect->x} - monitor->work_area.x),
                                                dip(std::int64_t{rect->y} - monitor->work_area.y), placement};
      }
    }
    const ScreenRect landed = usable(rect) ? *rect : last;
    queue_window_log().info("queue window moved (drag): {} -> {}", queue_rect_text(start), queue_rect_text(landed));
  }
  queue.drag_active.store(false);
  if (queue.post_refresh) queue.post_refresh();
}

void install_queue_window_card(PopupRecord& popup) {
  popup.seams.clip_queue_window_to_card = [&popup](std::optional<std::uint64_t> window) {
    clip_queue_window_to_card(popup, window);
  };
  popup.seams.finish_queue_placing = [&popup] {
    drop_placing_session(popup);
    if (popup.app) {
      (void)popup.app->emit(EventTarget::to("popup"), "popup:placing", false);
      (void)popup.app->post([&popup] { finish_queue_placing(popup); });
    }
  };
}

}  // namespace qm::app
