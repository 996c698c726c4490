#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/placement/placing_geometry.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// The room above and below the queue window's card for its list of places, over every monitor.
std::uint32_t list_margin(const PopupRecord& popup, std::uint32_t rows_shown) {
  std::vector<core::WorkAreaHeight> heights;
  if (popup.screen) {
    for (const core::MonitorArea& m : popup.screen->list_monitors()) {
      auto context = popup.screen->monitor_of_rect(m.work_area);
      heights.push_back({m.work_area.height, context ? context->dpi : core::kUnscaledDpi});
    }
  }
  return core::placing_list_margin(heights, rows_shown);
}

// The queue window takes part: placed with its list margin, nothing of its own motion pending,
// able to take the keyboard for its placing card, and hidden until its refresh shows it placed.
void mark_queue_placed(PopupRecord& popup, std::uint64_t queue_window, std::uint32_t margin) {
  QueueWindowRecord& queue = *popup.queue;
  queue.placing.store(true);
  queue.placing_shown.store(false);  // its refresh shows it once the layout has placed it
  ++queue.move_generation;
  {
    std::lock_guard lock(queue.lock);
    queue.list_margin = margin;
    queue.queue_list_open = false;
    queue.gliding = false;
    queue.fading_across = false;
    queue.fade_out_since.reset();
  }
  if (auto taken = popup.styles->clear_window_no_activate(queue_window); !taken)
    placing_log().warn("the queue window cannot take the keyboard while it is placed: {}",
                       platform_error_text(taken.error()));
  if (popup.styles->window_visible(queue_window)) {
    if (auto hidden = popup.styles->hide_window(queue_window); !hidden)
      placing_log().debug("hiding the queue window failed: {}", platform_error_text(hidden.error()));
  }
}

// The popup is laid out cloaked; its reveal follows 100 ms later.
void cloak_popup(const std::shared_ptr<PopupRecord>& popup, std::uint64_t window) {
  const std::uint64_t token = ++popup->placing_starts;
  if (auto off = popup->styles->disable_window_transitions(window); !off)
    placing_log().debug("the popup keeps Windows' transitions as the mode opens: {}", platform_error_text(off.error()));
  else
    popup->transitions_token.set(token);
  if (auto cloaked = popup->styles->set_window_cloak(window, true); !cloaked) {
    placing_log().warn("the popup shows ahead of the queue window: {}", platform_error_text(cloaked.error()));
    (void)popup->styles->enable_window_transitions(window);
    popup->transitions_token.set(std::nullopt);
    return;
  }
  popup->popup_cloaked.store(true);
  {
    std::lock_guard lock(popup->placing_cloak_note.mutex);
    popup->placing_cloak_note.cloaked = true;
    popup->placing_cloak_note.token = token;
  }
  reveal_placing_later(popup, token);
}

}  // namespace

CommandResult popup_begin_placing(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  const auto window = popup_hwnd(*popup);
  if (!window || !popup->styles || !popup->screen) return std::unexpected(std::string("popup window is missing"));
  if (popup->placing_active.load()) {
    // Open already: the popup only comes forward.
    (void)call.app().post([popup, w = *window] { (void)popup->styles->request_foreground(w); });
    (void)force_foreground(*popup, window);
    return nullptr;
  }
  if (popup_visible(*popup)) hide_popup(*popup, false);
  const AppSettings settings = placing_settings(*popup);

  // Where the popup starts: where the stored choice opens it, else where it was last.
  core::ScreenRect popup_rect;
  auto chosen = popup_rect_for_choice(*popup, settings, settings.popup_placement,
                                      {settings.popup_monitor, settings.fixed_monitor}, settings.custom_position,
                                      std::nullopt);
  if (chosen) {
    popup_rect = *chosen;
  } else {
    placing_log().warn("placing starts where the popup was last: {}", chosen.error());
    auto last = popup->styles->window_rect(*window);
    if (!last || last->width <= 0 || last->height <= 0) return std::unexpected(chosen.error());
    popup_rect = core::without_insets(*last, popup_frame_insets(*popup));
  }

  const auto queue_window = queue_window_hwnd(*popup);
  const bool queue_takes_part = popup->queue && queue_window && popup->styles->is_window(*queue_window);
  core::PlacingSession session =
      core::new_placing_session(settings, popup_rect, queue_takes_part ? std::optional(core::ScreenRect{}) : std::nullopt);
  session.rows_shown = core::placing_rows_shown(settings.queue_shown);
  session.list_margin = list_margin(*popup, session.rows_shown);
  const core::PlacingScreen screen = placing_screen(*popup);
  if (session.queue_part) {
    QM_ASSIGN_OR_RETURN(const core::ScreenRect queue_rect, queue_rect_for_choice(*popup, settings, session));
    session.queue_home = session.queue_shown = queue_rect;
    core::keep_placing_parts_apart(screen, session);
    session.queue_home_at_start = session.queue_home;
    session.queue_shown_at_start = session.queue_shown;
    session.popup_home_at_start = session.popup_home;
    session.popup_shown_at_start = session.popup_shown;
  } else {
    core::refresh_placing_gap(screen, session);
  }
  (void)store_new_placing_session(*popup, session);
  if (session.queue_part) mark_queue_placed(*popup, *queue_window, session.list_margin);

  popup->placing_active.store(true);
  cloak_popup(popup, *window);
  if (auto copy = placing_snapshot(*popup)) {
    apply_placing_layout(*popup, *copy, std::nullopt, true);
    (void)commit_placing(*popup, *copy);
  }
  if (session.queue_part) popup->queue->placing_shown.store(true);
  (void)popup->styles->show_window_no_activate(*window);
  // The popup takes the keyboard; without the event loop the mode cannot go on.
  auto focused = call.app().post([popup, w = *window] { (void)popup->styles->request_foreground(w); });
  if (!focused) {
    if (end_queue_placing(*popup)) end_placing(*popup, false);
    hide_popup(*popup, false);
    return std::unexpected(focused.error());
  }
  (void)force_foreground(*popup, window);
  (void)call.app().emit(EventTarget::to("popup"), "popup:placing", true);
  emit_placing_state(*popup, queue_placement_own(*popup));
  if (popup->seams.post_queue_window_refresh) popup->seams.post_queue_window_refresh();
  if (popup->seams.post_notice_refresh) popup->seams.post_notice_refresh();
  return nullptr;
}

}  // namespace qm::app
