#include "app/paste/copy_road.h"

#include "app/paste/paste_bookkeeping.h"
#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

void copy_toast(PasteRecord& paste, std::string_view key) {
  if (paste.popup && paste.popup->seams.show_toast) paste.popup->seams.show_toast(key);
}

void forget_reminders_of(PasteRecord& paste, const PasteSource& source) {
  if (source.clip && paste.notices.forget_clip_reminders) paste.notices.forget_clip_reminders(*source.clip);
}

// Where the card goes, read while the popup is still on screen.
std::optional<core::ScreenRect> confirmation_rect(const PopupRecord& popup, const std::optional<core::CssRect>& anchor) {
  const auto window = popup_hwnd(popup);
  if (!window || !popup.screen || !popup.styles) return std::nullopt;
  auto monitor = popup.screen->monitor_for_window(*window);
  auto client = popup.styles->client_rect_on_screen(*window);
  if (!monitor || !client) return std::nullopt;
  return core::copy_confirmation_rect(*monitor, *client, anchor);
}

}  // namespace

bool report_copy_result(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                        const std::optional<core::CssRect>& anchor) {
  const AppSettings settings = paste.state->settings ? paste.state->settings->current_settings() : AppSettings{};
  const OptOutMode visibility = prepare_clip_for_paste(paste, settings, source);
  PopupRecord* popup = paste.popup.get();

  if (popup && popup->popup_sticky.load()) {
    hide_popup(*popup, true);
    if (!copy_clip_to_clipboard(paste, content, source, visibility)) {
      copy_toast(paste, "toast.copyFailed");
      return false;
    }
    copy_toast(paste, "toast.copied");
    forget_reminders_of(paste, source);
    return true;
  }

  const std::optional<core::ScreenRect> rect = popup ? confirmation_rect(*popup, anchor) : std::nullopt;
  if (popup) hide_popup(*popup, true);
  if (!copy_clip_to_clipboard(paste, content, source, visibility)) {
    copy_toast(paste, "toast.copyFailed");
    return false;
  }
  if (rect && paste.notices.show_copy_confirmation)
    paste.notices.show_copy_confirmation(popup ? popup_hwnd(*popup) : std::nullopt, *rect);
  forget_reminders_of(paste, source);
  return true;
}

}  // namespace qm::app
