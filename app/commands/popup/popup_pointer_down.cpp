#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/shell/shell.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"

namespace qm::app {

namespace {

// The press closed the queue window's open list of places: whether it was open.
bool close_queue_list(PopupRecord& popup) {
  if (!popup.queue) return false;
  std::lock_guard lock(popup.queue->lock);
  return std::exchange(popup.queue->queue_list_open, false);
}

}  // namespace

CommandResult popup_pointer_down(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  const auto window = popup_hwnd(*popup);
  if (!window) return nullptr;
  if (popup->placing_active.load()) {
    if (close_queue_list(*popup)) {
      if (popup->seams.clip_queue_window_to_card) popup->seams.clip_queue_window_to_card(queue_window_hwnd(*popup));
      (void)call.app().emit(EventTarget::to("queue"), "queue-window:close-list", nullptr);
      // The drag the same press would start does not happen.
      popup->list_closing_press.store(true);
      if (popup->seams.raise_popup_over_queue) popup->seams.raise_popup_over_queue();
    } else {
      popup->list_closing_press.store(false);
    }
    if (popup->seams.placing_take_keyboard_back) popup->seams.placing_take_keyboard_back();
    return nullptr;
  }
  if (popup_visible(*popup) && !popup_is_foreground(*popup))
    sticky_popup_take_back(*popup, foreground_window(*popup), window);
  return nullptr;
}

}  // namespace qm::app
