#include "app/startup/queue_window_wiring.h"

#include "app/appearance/appearance_record.h"
#include "app/queue/install_queue.h"
#include "app/queue/queue_window_card.h"
#include "app/queue/queue_window_refresh.h"
#include "app/shell/state_store.h"
#include "app/startup/notice_wiring.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/queue/queue_window_record.h"
#include "os/simulated/desktop.h"
#include "runtime/runtime.h"

namespace qm::app {

void wire_queue_window(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                       runtime::Runtime& jobs) {
  const std::shared_ptr<PopupRecord> popup = records.find<PopupRecord>();
  std::shared_ptr<NoticeTimers> timers = notice_timers(desktop.clock());
  state->run->add_stop_step([timers] { timers->stop(); });
  install_queue_window_refresh(popup, std::move(timers));
  install_queue_window_rows(app, state, popup->queue, jobs);
  auto appearance = records.find<AppearanceRecord>();
  if (!appearance) return;
  WindowEventOwners& owners = appearance->owners;
  owners.post_queue_window_refresh = popup->queue->post_refresh;
  owners.reset_queue_placement = [queue = std::weak_ptr(popup->queue)] {
    auto held = queue.lock();
    if (!held) return;
    std::lock_guard lock(held->lock);
    held->tray_memo.reset();
    held->own_memo.reset();
  };
  owners.clip_queue_window_to_card = [weak = std::weak_ptr(popup)](std::uint64_t window) {
    if (auto held = weak.lock()) clip_queue_window_to_card(*held, window);
  };
  owners.raise_popup_over_queue = [weak = std::weak_ptr(popup)] {
    if (auto held = weak.lock(); held && held->seams.raise_popup_over_queue) held->seams.raise_popup_over_queue();
  };
  owners.queue_placing = [weak = std::weak_ptr(popup)] {
    auto held = weak.lock();
    return held && held->placing_active.load() && held->queue && held->queue->placing.load();
  };
}

}  // namespace qm::app
