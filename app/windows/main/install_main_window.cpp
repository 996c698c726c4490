#include "app/windows/main/install_main_window.h"

#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/windows/main/main_window.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/popup/popup_record.h"
#include "platform/window/window_frame.h"

namespace qm::app {

void install_main_window(Shell& app, AppState& state, const std::shared_ptr<PopupRecord>& popup,
                         std::shared_ptr<NoticeTimers> timers, StateStore& records) {
  auto record = std::make_shared<MainWindowRecord>();
  record->app = &app;
  record->styles = popup->styles;
  record->screen = popup->screen;
  if (popup->system) record->frame = std::make_shared<platform::WindowFrame>(popup->system->windows, popup->system->monitors);
  record->timers = timers ? std::move(timers) : std::make_shared<NoticeTimers>();
  popup->seams.show_main_window = [&app](const MainWindowRequest& request) { show_main_window(app, request); };
  state.run->add_stop_step([weak = std::weak_ptr(record)] {
    if (auto held = weak.lock()) held->stop_fallbacks();
  });
  records.manage<MainWindowRecord>(record);
}

}  // namespace qm::app
