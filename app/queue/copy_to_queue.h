#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/windows/notice/toast.h"

namespace qm::app {

class QueueCopyWait;
class Shell;
struct AppState;
struct NoticeRecord;
struct PopupRecord;

enum class QueueCopyMode : std::uint8_t { Copy = 0, Cut = 1 };

// What copying or cutting into the queue stands on: the shared state (the paste service's keys,
// the settings, the screen reader), the popup's record (the foreground, the queue window), the
// wait the capture side answers, where toasts go, and the notice window's withdrawal of its
// toast (false when it cannot be posted).
struct CopyToQueueParts {
  AppState& state;
  PopupRecord& popup;
  QueueCopyWait& wait;
  std::function<void(Toast)> show_toast;
  std::function<bool()> withdraw_notice;
};

// Sends Ctrl+C or Ctrl+X to the program in front and waits up to 800 ms for the capture side to
// report the clip it stored within 500 ms (queued, or queued already) or the copy it refused;
// the toast says which. With the pinned queue window where the user works the queue window
// speaks for itself and the notice window's toast is withdrawn. Blocks its thread.
void notice_copy_or_cut_to_queue(const CopyToQueueParts& parts, QueueCopyMode mode);

// The notice window takes a toast down unless it shows one of its lasting notices (event loop).
void withdraw_notice_for_queue(NoticeRecord& notice);

// The hotkey actions of ids 3 and 6 over the program's records, found when the press is handled.
std::function<void()> queue_copy_hotkey_action(Shell& app, QueueCopyMode mode);

}  // namespace qm::app
