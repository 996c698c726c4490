#include "app/queue/queue_window_mode.h"

namespace qm::app {

std::string_view queue_window_mode_name(QueueWindowMode mode) {
  switch (mode) {
    case QueueWindowMode::Hidden: return "Hidden";
    case QueueWindowMode::OpenInPopup: return "OpenInPopup";
    case QueueWindowMode::Pinned: return "Pinned";
    case QueueWindowMode::Placing: return "Placing";
  }
  return "Hidden";
}

QueueWindowMode decide_queue_window_mode(QueueWindowRecord& queue, bool popup_open, std::uint64_t total) {
  bool marked = false;
  {
    std::lock_guard lock(queue.mark_lock);
    if (!popup_open) queue.marked.reset();
    marked = queue.marked.has_value();
  }
  if (!popup_open) {
    queue.asked = false;
    queue.collapsed = false;
  }
  if (queue.placing) return QueueWindowMode::Placing;
  const bool asked = queue.asked;
  if (total == 0) return popup_open && (marked || asked) ? QueueWindowMode::OpenInPopup : QueueWindowMode::Hidden;
  if (!popup_open) return queue.pinned ? QueueWindowMode::Pinned : QueueWindowMode::Hidden;
  return marked || asked || (queue.pinned && !queue.collapsed) ? QueueWindowMode::OpenInPopup : QueueWindowMode::Hidden;
}

}  // namespace qm::app
