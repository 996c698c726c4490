#include "app/startup/hotkey_actions.h"

#include <memory>
#include <mutex>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "base/log.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

using platform::HotkeyPress;
using platform::make_hotkey_callback;

// Hands `action` to the blocking pool at each press; the press itself is not used.
platform::HotkeyCallback blocking_job(runtime::Runtime& runtime, std::function<void()> action) {
  return make_hotkey_callback([&runtime, action = std::move(action)](const HotkeyPress&) {
    if (action) (void)runtime.post_blocking([action] { action(); });
  });
}

// Opens or toggles the popup on the event loop; a press that cannot be posted is lost.
platform::HotkeyCallback popup_opener(Shell& app) {
  return make_hotkey_callback([&app](const HotkeyPress& press) {
    (void)app.post([&app, press] {
      if (auto popup = app.state().find<PopupRecord>())
        toggle_popup_from_hotkey(*popup, press, PopupRequest{.kind = PopupRequestKind::BySettings});
    });
  });
}

// The main window shows its library; the popup hides first, its focus loss the program's own.
platform::HotkeyCallback main_window_opener(Shell& app) {
  return make_hotkey_callback([&app](const HotkeyPress&) {
    (void)app.post([&app] {
      auto popup = app.state().find<PopupRecord>();
      if (!popup) return;
      popup->handing_over_foreground.store(true);
      hide_popup(*popup, false);
      (void)app.post([show = popup->seams.show_main_window] {
        if (show) show(MainWindowRequest{.library_place = std::nullopt, .navigation = std::nullopt,
                                         .area = MainWindowRequest::Area::Library});
      });
      popup->handing_over_foreground.store(false);
    });
  });
}

// Pastes the next queue entry into the window in front, one paste at a time.
std::function<void()> paste_next_action(Shell& app, AppState& state, std::function<void()> paste_next) {
  return [&app, &state, paste_next = std::move(paste_next)] {
    auto popup = app.state().find<PopupRecord>();
    std::unique_lock lock(state.run->queue_paste_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (popup && popup->seams.show_toast) popup->seams.show_toast("toast.pasteBusy");
      return;
    }
    if (popup) remember_foreground_target(*popup);
    if (paste_next) paste_next();
  };
}

}  // namespace

void install_hotkey_actions(Shell& app, AppState& state, runtime::Runtime& runtime, HotkeyActions actions) {
  if (!state.platform) return;
  HotkeySlots& slots = state.platform->hotkeys;
  auto set = [](const std::shared_ptr<platform::HotkeySlot>& slot, platform::HotkeyCallback callback) {
    if (slot) slot->hotkey_set_callback(std::move(callback));
  };
  // One opener for both popup chords and the Win+V hook, so that all three open it alike.
  const platform::HotkeyCallback opener = popup_opener(app);
  set(slots.popup, opener);
  set(slots.win_v, opener);
  if (state.platform->win_v_hook) state.platform->win_v_hook->win_v_set_callback(opener);
  set(slots.paste_next, blocking_job(runtime, paste_next_action(app, state, std::move(actions.paste_next_from_queue))));
  set(slots.open_main, main_window_opener(app));
  set(slots.field_search, blocking_job(runtime, std::move(actions.field_search)));
  set(slots.clipboard_quick, blocking_job(runtime, std::move(actions.clipboard_quick_transform)));
  set(slots.copy_to_queue, blocking_job(runtime, std::move(actions.copy_to_queue)));
  set(slots.cut_to_queue, blocking_job(runtime, std::move(actions.cut_to_queue)));
}

}  // namespace qm::app
