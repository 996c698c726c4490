#include "app/windows/popup/hide_popup.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "app/windows/popup/popup_log.h"
#include "platform/key_capture/key_capture.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// The opening is over: what is computed for it is dropped, and whoever waits for it wakes.
void close_opening(PopupOpening& opening) {
  {
    std::lock_guard lock(opening.mutex);
    ++opening.generation;
    opening.open = false;
    opening.computing = false;
    opening.target = PopupOpening::Target::Uncomputed;
    opening.target_info.reset();
    opening.reminded.clear();
  }
  opening.changed.notify_all();
}

void hide_window(PopupRecord& popup, bool restore_focus) {
  if (end_queue_placing(popup)) end_placing(popup, false);
  {
    // A reveal still to come finds the popup no longer cloaked for the mode.
    std::lock_guard lock(popup.placing_cloak_note.mutex);
    popup.placing_cloak_note.cloaked = false;
  }
  popup.editor_paused_capture.store(false);
  popup_give_keyboard_back(popup);
  if (key_capture_active(popup)) {
    popup.key_capture->key_capture_release();
    emit_popup_capturing(popup, false);
  }
  if (popup.popup_sticky.load()) {
    popup_log().debug("popup is sticky, ignoring hide");
    if (restore_focus) (void)force_foreground(popup, popup.paste_target.get());
    emit_popup_keys(popup);
    return;
  }
  close_opening(popup.popup_opening);
  const bool on_screen = popup_visible(popup);
  if (on_screen) {
    popup_log().debug("hiding popup (restore_focus={})", restore_focus);
    if (popup.open_timing.take()) popup_log().debug("popup open timing dropped: hidden before the first frame");
    if (auto window = popup_hwnd(popup)) (void)popup.styles->hide_window(*window);
    if (popup.app) (void)popup.app->emit(EventTarget::all(), "popup:hidden", nullptr);
  }
  if (restore_focus) (void)force_foreground(popup, popup.paste_target.get());
  if (on_screen && !popup.pasting_into_target.load() && popup.seams.send_field_assist)
    popup.seams.send_field_assist(PopupFieldAssistMessage::PopupKeysReleased);
}

}  // namespace

void hide_popup(PopupRecord& popup, bool restore_focus) {
  hide_window(popup, restore_focus);
  finish_popup_change(popup);
}

}  // namespace qm::app
