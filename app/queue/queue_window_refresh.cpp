#include "app/queue/queue_window_refresh.h"

#include <nlohmann/json.hpp>

#include "app/queue/move_queue_window.h"
#include "app/queue/queue_window_card.h"
#include "app/queue/queue_window_data.h"
#include "app/queue/queue_window_mode.h"
#include "app/queue/queue_window_place.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/queue_placement.h"
#include "core/settings/settings_store.h"
#include "platform/window/window_style.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShowConfirm{40};
constexpr milliseconds kFadeOutLeast{120};
constexpr milliseconds kHideRecheck{150};

std::chrono::steady_clock::time_point queue_now(const QueueWindowRecord& queue) {
  return queue.timers ? queue.timers->now() : std::chrono::steady_clock::now();
}

void notice_replaces_itself(PopupRecord& popup) {
  if (popup.seams.post_notice_refresh) popup.seams.post_notice_refresh();
}

bool shows_content(QueueWindowMode mode) {
  return mode == QueueWindowMode::OpenInPopup || mode == QueueWindowMode::Pinned || mode == QueueWindowMode::Placing;
}

// The 40 ms after a show: the window has been drawn transparent, its content fades in now.
void confirm_show(PopupRecord& popup, std::uint64_t generation) {
  QueueWindowRecord& queue = *popup.queue;
  bool fade_in = false;
  {
    std::lock_guard lock(queue.lock);
    if (!queue.show_pending || queue.show_generation != generation) return;
    queue.show_pending = false;
    fade_in = !queue.fade_out_since && !queue.fading_across && shows_content(queue.mode.value_or(QueueWindowMode::Hidden));
  }
  if (fade_in) emit_queue_window_fade(popup, true, false);
}

// The Hidden mode: a visible window fades out, and hides once the fade had its time.
void hide_queue_window(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window, bool visible) {
  PopupRecord& p = *popup;
  QueueWindowRecord& queue = *p.queue;
  {
    std::lock_guard lock(queue.lock);
    queue.tray_memo.reset();
    queue.own_memo.reset();
    queue.show_pending = false;
  }
  if (visible) {
    ++queue.move_generation;  // any glide or cross-fade falls away
    std::optional<std::chrono::steady_clock::time_point> since;
    {
      std::lock_guard lock(queue.lock);
      queue.gliding = false;
      queue.fading_across = false;
      queue.last_target.reset();
      since = queue.fade_out_since;
    }
    const auto now = queue_now(queue);
    if (!since && p.styles->client_area_animation_on()) {
      {
        std::lock_guard lock(queue.lock);
        queue.fade_out_since = now;
      }
      emit_queue_window_fade(p, false, false);
      after_queue_wait(popup, kHideRecheck, [](const std::shared_ptr<PopupRecord>& held) {
        if (held->queue) post_queue_window_refresh(*held->queue);
      });
      notice_replaces_itself(p);
      return;
    }
    if (since && now - *since < kFadeOutLeast) return;  // the re-check comes back
    if (auto hidden = p.styles->hide_window(window); !hidden)
      queue_window_log().debug("hiding the queue window failed: {}", platform_error_text(hidden.error()));
    {
      std::lock_guard lock(queue.lock);
      queue.last_target.reset();
    }
    notice_replaces_itself(p);
  }
  std::lock_guard lock(queue.lock);
  queue.fade_out_since.reset();
}

// A hidden window comes up: transparent at first, then its content fades in.
void show_queue_window(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window, QueueWindowMode mode,
                       const std::optional<core::ScreenRect>& before) {
  PopupRecord& p = *popup;
  QueueWindowRecord& queue = *p.queue;
  const bool placing = mode == QueueWindowMode::Placing;
  // Positioning mode switched the popup's transitions off: the queue window stays cloaked until
  // the popup's own show or hide ends, and needs no fade-in of its own.
  bool cloaked = false;
  if (placing && p.transitions_token.get()) {
    cloaked = queue_window_shows_after_popup(p, window);
    emit_queue_window_fade(p, cloaked, true);
  } else {
    emit_queue_window_fade(p, false, true);
  }
  std::optional<std::uint64_t> confirm;
  if (!cloaked) {
    std::lock_guard lock(queue.lock);
    confirm = ++queue.show_counter;
    queue.show_pending = true;
    queue.show_generation = *confirm;
  }
  const platform::Done shown = p.styles->show_window_no_activate(window);
  if (shown && placing && p.seams.raise_popup_over_queue) p.seams.raise_popup_over_queue();
  if (!shown) {
    {
      std::lock_guard lock(queue.lock);
      queue.show_pending = false;
    }
    uncloak_queue_window(p);
    queue_window_log().warn("showing the queue window failed: {}", platform_error_text(shown.error()));
    return;
  }
  queue_window_log().info("queue window shown: {}, {} -> {}", queue_window_mode_name(mode), queue_rect_text(before),
                          queue_rect_text(p.styles->window_rect(window)));
  if (confirm)
    after_queue_wait(popup, kShowConfirm, [generation = *confirm](const std::shared_ptr<PopupRecord>& held) {
      confirm_show(*held, generation);
    });
  notice_replaces_itself(p);
}

}  // namespace

void post_queue_window_refresh(QueueWindowRecord& queue) {
  if (queue.post_refresh) queue.post_refresh();
}

void emit_queue_window_fade(PopupRecord& popup, bool shown, bool instant) {
  {
    std::lock_guard lock(popup.queue->lock);
    popup.queue->faded = !shown;
  }
  if (!popup.app) return;
  (void)popup.app->emit(EventTarget::to("queue"), "queue-window:fade",
                        nlohmann::ordered_json{{"shown", shown}, {"instant", instant}});
}

bool needs_fade_in(QueueWindowRecord& queue) {
  std::lock_guard lock(queue.lock);
  return !queue.fading_across && queue.faded && !queue.show_pending;
}

bool queue_window_shows_after_popup(PopupRecord& popup, std::uint64_t window) {
  if (auto cloaked = popup.styles->set_window_cloak(window, true); !cloaked) {
    queue_window_log().warn("the queue window shows after the popup: {}", platform_error_text(cloaked.error()));
    return false;
  }
  popup.queue->cloaked.store(true);
  return true;
}

void uncloak_queue_window(PopupRecord& popup) {
  if (!popup.queue || !popup.styles || !popup.queue->cloaked.load()) return;
  const auto window = queue_window_hwnd(popup);
  auto uncloaked = window ? popup.styles->set_window_cloak(*window, false)
                          : platform::Done(std::unexpected(PlatformError::other("the queue window is missing")));
  if (!uncloaked) {
    queue_window_log().error("the queue window stays cloaked: {}", platform_error_text(uncloaked.error()));
    return;
  }
  popup.queue->cloaked.store(false);
}

void after_queue_wait(const std::shared_ptr<PopupRecord>& popup, milliseconds wait, QueueWindowJob job) {
  const std::shared_ptr<NoticeTimers> timers = popup->queue->timers;
  Shell* app = popup->app;
  if (!timers || !app) return;
  // The deadline is taken now, so a busy pool does not lengthen the wait.
  const NoticeTimers::Instant deadline = timers->now() + wait;
  const bool started =
      runtime::Runtime::shared().post_blocking([app, weak = std::weak_ptr(popup), timers, deadline, job = std::move(job)] {
        struct Done {
          NoticeTimers& timers;
          ~Done() { timers.job_done(); }
        } done{*timers};
        if (!timers->sleep_until(deadline)) return;
        // Held while posting: the records go before the shell does.
        auto holding = weak.lock();
        if (!holding) return;
        auto posted = app->post([weak, job] {
          if (auto held = weak.lock()) job(held);
        });
        if (!posted) queue_window_log().debug("the queue window's timer found the event loop ended: {}", posted.error());
      });
  if (!started) queue_window_log().debug("the queue window's timer was not started: the runtime is stopping");
}

void refresh_queue_window(const std::shared_ptr<PopupRecord>& popup) {
  PopupRecord& p = *popup;
  if (!p.state || !p.queue || !p.styles || !p.app) return;
  QueueWindowRecord& queue = *p.queue;
  const auto window = queue_window_hwnd(p);
  if (!window) {
    // Said once, and only where the other windows are: a shell without any (the headless
    // program) has no queue window by design.
    if (!queue.missing_said.exchange(true) && popup_hwnd(p)) queue_window_log().error("queue window is missing");
    return;
  }
  const AppSettings settings = p.state->settings ? p.state->settings->current_settings() : AppSettings{};

  std::uint64_t total = 0;
  {
    std::lock_guard lock(queue.rows_lock);
    total = queue.total;
  }
  const bool popup_open = popup_visible(p) && !p.placing_active.load();
  const QueueWindowMode mode = decide_queue_window_mode(queue, popup_open, total);
  QueueWindowMode before = QueueWindowMode::Hidden;
  {
    std::lock_guard lock(queue.lock);
    before = std::exchange(queue.mode, mode).value_or(QueueWindowMode::Hidden);
  }
  const bool mode_changed = before != mode;
  if (mode_changed)
    queue_window_log().info("queue window: {} -> {} (queue length {}, pinned {}, popup open {})",
                            queue_window_mode_name(before), queue_window_mode_name(mode), total, queue.pinned.load(),
                            popup_open);
  const bool visible = p.styles->window_visible(*window);
  if (mode == QueueWindowMode::Hidden) {
    hide_queue_window(popup, *window, visible);
    return;
  }

  const bool placing = mode == QueueWindowMode::Placing;
  if (placing ? !queue.page_ready.load() || !queue.placing_shown.load()
              : queue.refresh_hold.load() > 0 || !queue.page_ready.load())
    return;
  const QueueWindowData data = build_queue_window_data(queue, settings);
  if (!placing) {
    if (auto styled = p.styles->set_window_no_activate_tool(*window); !styled)
      queue_window_log().warn("queue window style not applied: {}", platform_error_text(styled.error()));
  }
  std::optional<core::ScreenRect> before_rect;
  if (visible) {
    bool was_fading_out = false;
    {
      std::lock_guard lock(queue.lock);
      was_fading_out = std::exchange(queue.fade_out_since, std::nullopt).has_value();
    }
    if (was_fading_out || needs_fade_in(queue)) emit_queue_window_fade(p, true, false);
  } else {
    before_rect = p.styles->window_rect(*window);
  }

  if (!placing && !queue.drag_active.load()) {
    const double height = core::queue_card_height_dip(static_cast<std::uint32_t>(data.visible), data.more > 0);
    const auto target = place_queue_window(p, settings, mode, data.visible, height);
    if (target) {
      bool unchanged = false;
      {
        std::lock_guard lock(queue.lock);
        unchanged = visible && queue.last_target == *target;
      }
      if (!unchanged) move_queue_window(popup, *window, *target, visible, mode_changed);
    } else if (!visible) {
      return;  // no place for it: it stays hidden
    }
  }

  bool send = false;
  {
    std::lock_guard lock(queue.lock);
    send = !visible || !queue.last_data || !same_queue_window_data(*queue.last_data, data);
    queue.last_data = data;
  }
  if (send) emit_queue_window_data(*p.app, data);
  if (visible) return;
  show_queue_window(popup, *window, mode, before_rect);
}

void install_queue_window_refresh(const std::shared_ptr<PopupRecord>& popup, std::shared_ptr<NoticeTimers> timers) {
  QueueWindowRecord& queue = *popup->queue;
  queue.timers = std::move(timers);
  queue.post_refresh = [app = popup->app, weak = std::weak_ptr(popup)] {
    if (!app) return;
    auto posted = app->post([weak] {
      if (auto held = weak.lock()) refresh_queue_window(held);
    });
    // After the event loop ended (the exit) there is no window left to refresh.
    if (!posted) queue_window_log().debug("the queue window could not be reached: {}", posted.error());
  };
  popup->seams.post_queue_window_refresh = queue.post_refresh;
  popup->seams.uncloak_queue_window = [weak = std::weak_ptr(popup)] {
    if (auto held = weak.lock()) uncloak_queue_window(*held);
  };
}

}  // namespace qm::app
