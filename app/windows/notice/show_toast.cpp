#include "app/windows/notice/show_toast.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_windows.h"
#include "core/settings/settings_store.h"
#include "platform/screen/tray_anchor.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// The main window is the foreground window and not minimised; a failing question counts as not
// minimised.
bool main_window_in_front(const PopupRecord& popup) {
  auto main = main_window_hwnd(popup);
  if (!main || !popup.styles || foreground_window(popup) != main) return false;
  auto minimised = popup.styles->window_minimised(*main);
  return !minimised || !*minimised;
}

}  // namespace

std::optional<NoticePlacement> place_notice_window(const NoticeRecord& state, double height_dip,
                                                   core::NoticeCardFunction card) {
  if (!state.system || !state.screen) {
    popup_log().warn("placing the notice window failed: {}", "the desktop is not reachable");
    return std::nullopt;
  }
  std::shared_ptr<PopupRecord> popup = state.app ? state.app->state().find<PopupRecord>() : nullptr;
  const std::optional<std::uint64_t> fallback = popup ? foreground_window(*popup) : std::nullopt;
  auto anchor = platform::notification_area_anchor(*state.screen, state.system->monitors, state.system->windows, fallback);
  if (!anchor) {
    popup_log().warn("placing the notice window failed: {}", platform_error_text(anchor.error()));
    return std::nullopt;
  }
  std::optional<core::NoticeWindowSurroundings> around;
  std::shared_ptr<AppState> shared = state.app ? state.app->state().find<AppState>() : nullptr;
  if (shared && popup) {
    around.emplace();
    if (shared->settings) around->popup_width = shared->settings->current_settings().popup_width;
    around->popup_insets = popup_frame_insets(*popup);
    around->queue_window = queue_window_visible_rect(*popup);
  }
  return core::notice_window_place(*anchor, around, height_dip, card);
}

void show_toast(Shell& app, Toast toast) {
  auto popup = app.state().find<PopupRecord>();
  if ((popup && popup_visible(*popup)) || (popup && main_window_in_front(*popup))) {
    (void)app.emit(EventTarget::all(), "toast", serialize_toast(toast));
    return;
  }
  auto notice = app.state().find<NoticeRecord>();
  if (!notice) return;
  std::optional<NoticePlacement> place = place_notice_window(*notice, core::kToastHeightDip, core::toast_card_rect);
  {
    std::lock_guard lock(notice->page_lock);
    if (!notice->page_ready) {
      notice->pending_toast.emplace(std::move(toast), place);
      return;
    }
  }
  post_notice_toast(notice, std::move(toast), place);
}

}  // namespace qm::app
