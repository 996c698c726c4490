// The queue page's commands and the popup page's about the queue window: each stores a value of
// the window's state and asks for a refresh, which shows, places, fills or hides the window.
#include <nlohmann/json.hpp>

#include "app/commands/window/window_commands.h"
#include "app/queue/queue_window_card.h"
#include "app/queue/queue_window_data.h"
#include "app/queue/queue_window_refresh.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/settings/settings_store.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

AppSettings settings_of(const PopupRecord& popup) {
  return popup.state && popup.state->settings ? popup.state->settings->current_settings() : AppSettings{};
}

}  // namespace

CommandResult queue_window_ready(Call& call) {
  QM_ASSIGN_OR_RETURN(auto popup, call.state<PopupRecord>());
  QueueWindowRecord& queue = *popup->queue;
  if (popup->state) refresh_queue_window_rows(queue, *popup->state);
  queue.page_ready.store(true);
  emit_queue_window_fade(*popup, false, true);  // the page starts faded out
  post_queue_window_refresh(queue);
  return queue_window_data_json(build_queue_window_data(queue, settings_of(*popup)));
}

CommandResult queue_window_pin(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool pinned, call.required<bool>("pinned"));
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  if (queue->pinned.exchange(pinned) != pinned)
    (void)call.app().emit(EventTarget::to("popup"), "queue-window:pinned", pinned);
  post_queue_window_refresh(*queue);
  return nullptr;
}

CommandResult queue_window_pinned(Call& call) {
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  return queue->pinned.load();
}

CommandResult queue_window_mark(Call& call) {
  QM_ASSIGN_OR_RETURN(const auto entry, call.optional<std::uint64_t>("entry"));
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  {
    std::lock_guard lock(queue->mark_lock);
    queue->marked = entry;
  }
  post_queue_window_refresh(*queue);
  return nullptr;
}

CommandResult queue_window_ask(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool open, call.required<bool>("open"));
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  queue->asked.store(open);
  post_queue_window_refresh(*queue);
  return nullptr;
}

CommandResult queue_window_collapse(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool collapsed, call.required<bool>("collapsed"));
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  queue->collapsed.store(collapsed);
  post_queue_window_refresh(*queue);
  return nullptr;
}

CommandResult queue_window_reset(Call& call) {
  QM_ASSIGN_OR_RETURN(auto queue, call.state<QueueWindowRecord>());
  {
    std::lock_guard lock(queue->place_lock);
    queue->dragged_place.reset();
  }
  post_queue_window_refresh(*queue);
  return nullptr;
}

CommandResult queue_window_drag_start(Call& call) {
  QM_ASSIGN_OR_RETURN(auto popup, call.state<PopupRecord>());
  QM_TRY(start_queue_window_drag(popup));
  return nullptr;
}

CommandResult queue_placing_list(Call& call) {
  QM_ASSIGN_OR_RETURN(const bool open, call.required<bool>("open"));
  QM_ASSIGN_OR_RETURN(auto popup, call.state<PopupRecord>());
  if (!popup->placing_active.load() || !popup->queue || !popup->queue->placing.load() || !popup->styles)
    return nullptr;
  {
    std::lock_guard lock(popup->queue->lock);
    popup->queue->queue_list_open = open;
  }
  const auto window = queue_window_hwnd(*popup);
  if (!open) {
    // The list closed: the card alone takes the pointer again, under the popup.
    if (popup->seams.clip_queue_window_to_card) popup->seams.clip_queue_window_to_card(window);
    if (popup->seams.raise_popup_over_queue) popup->seams.raise_popup_over_queue();
    return nullptr;
  }
  unclip_queue_window(*popup, window);
  const auto popup_window = popup_hwnd(*popup);
  if (window && popup_window) {
    if (auto raised = popup->styles->place_below(*popup_window, *window); !raised)
      log::get("quillmere_lib::popup::placing")
          .warn("raising the queue window's list over the popup failed: {}", platform_error_text(raised.error()));
  }
  return nullptr;
}

}  // namespace qm::app
