#include "app/windows/popup/popup_keys.h"

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/popup/show_popup.h"
#include "app/windows/popup/popup_log.h"
#include "platform/activate/force_foreground.h"
#include "platform/key_capture/key_capture.h"
#include "platform/window/window_facts.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

void emit_to_all(PopupRecord& popup, std::string_view event, const nlohmann::ordered_json& payload) {
  if (!popup.app || !popup_hwnd(popup)) return;
  (void)popup.app->emit(EventTarget::all(), event, payload);  // a failed emit is dropped
}

bool same(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) { return a && b && *a == *b; }

// Either window missing, one window, or a target key capture does not serve.
bool capture_refused(const PopupRecord& popup, std::optional<std::uint64_t> target,
                     std::optional<std::uint64_t> popup_window) {
  return !target || !popup_window || *target == *popup_window || key_capture_unsuitable(popup, *target);
}

bool capture_for_popup(PopupRecord& popup, std::uint64_t target, std::uint64_t popup_window) {
  if (!popup.key_capture || !popup.key_capture->capture_keys_for_popup(target, popup_window)) return false;
  emit_popup_capturing(popup, true);
  return true;
}

// Ends a running capture for the popup; whether one ran.
bool release_capture(PopupRecord& popup) {
  if (!key_capture_active(popup)) return false;
  popup.key_capture->key_capture_release();
  emit_popup_capturing(popup, false);
  return true;
}

// Sets the hand-over flag for one foreground move of the program's own.
class HandingOver {
 public:
  explicit HandingOver(PopupRecord& popup) : flag_(popup.handing_over_foreground) { flag_.store(true); }
  ~HandingOver() { flag_.store(false); }
  HandingOver(const HandingOver&) = delete;
  HandingOver& operator=(const HandingOver&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

void emit_popup_keys(PopupRecord& popup) { emit_to_all(popup, "popup:keys", popup_is_foreground(popup)); }

void emit_popup_capturing(PopupRecord& popup, bool capturing) { emit_to_all(popup, "popup:capturing", capturing); }

bool key_capture_active(const PopupRecord& popup) { return popup.key_capture && popup.key_capture->key_capture_active(); }

bool foreground_is_popup(const PopupRecord& popup, std::optional<std::uint64_t> popup_window) {
  auto foreground = foreground_window(popup);
  if (!foreground) return false;
  if (same(foreground, popup_window)) return true;
  return popup.placing_active.load() && same(foreground, queue_window_hwnd(popup));
}

bool popup_is_foreground(const PopupRecord& popup) {
  return key_capture_active(popup) || foreground_is_popup(popup, popup_hwnd(popup));
}

bool key_capture_unsuitable(const PopupRecord& popup, std::uint64_t target) {
  if (popup.facts && (popup.facts->window_of_own_process(target) || popup.facts->window_process_above_own(target)))
    return true;
  if (popup.key_capture && popup.key_capture->layout_uses_ime(target)) return true;
  return popup.state && popup.state->screen_reader_on && popup.state->screen_reader_on();
}

bool start_popup_key_capture(PopupRecord& popup, std::optional<std::uint64_t> target,
                             std::optional<std::uint64_t> popup_window) {
  if (capture_refused(popup, target, popup_window)) return false;
  return capture_for_popup(popup, *target, *popup_window);
}

bool try_capture_keys_for_popup(PopupRecord& popup, std::optional<std::uint64_t> target,
                                std::optional<std::uint64_t> popup_window) {
  if (capture_refused(popup, target, popup_window)) return false;
  if (popup.seams.send_field_assist) popup.seams.send_field_assist(PopupFieldAssistMessage::PopupKeysTaken);
  return capture_for_popup(popup, *target, *popup_window);
}

bool force_foreground(PopupRecord& popup, std::optional<std::uint64_t> window) {
  if (!window || !popup.system) return false;
  return platform::force_foreground(popup.system->windows, popup.system->threads, *window);
}

void sticky_popup_take_back(PopupRecord& popup, std::optional<std::uint64_t> foreground,
                            std::optional<std::uint64_t> popup_window) {
  if (!popup_window) return;
  if (!foreground || *foreground == *popup_window) {
    (void)force_foreground(popup, popup_window);
    popup_log().debug("sticky popup took the foreground back: {}", foreground_and_focus(popup));
  } else {
    if (!same(foreground, queue_window_hwnd(popup))) popup.paste_target.set(foreground);
    if (popup.editor_paused_capture.load() || !try_capture_keys_for_popup(popup, foreground, popup_window)) {
      (void)force_foreground(popup, popup_window);
      popup_log().debug("sticky popup took the foreground back: {}", foreground_and_focus(popup));
    } else {
      popup_log().debug("sticky popup took the keys back: {}", foreground_and_focus(popup));
    }
  }
  emit_popup_keys(popup);
}

void remember_foreground_target(PopupRecord& popup) {
  auto foreground = foreground_window(popup);
  if (!foreground || same(foreground, popup_hwnd(popup)) || same(foreground, queue_window_hwnd(popup))) return;
  popup.paste_target.set(foreground);
}

void popup_focus_lost(PopupRecord& popup, bool focused) {
  popup_log().debug("popup focus changed: focused={}, {}", focused, foreground_and_focus(popup));
  if (focused) return emit_popup_keys(popup);
  if (popup.handing_over_foreground.load() || popup.pasting_into_target.load() || popup.placing_active.load()) return;
  if (key_capture_active(popup)) return;
  auto foreground = foreground_window(popup);
  if (!foreground || (!same(foreground, popup_hwnd(popup)) && !same(foreground, queue_window_hwnd(popup)))) {
    hide_popup(popup, false);  // a sticky popup stays, and says so
    return;
  }
  popup_log().debug("popup keeps the foreground, ignoring focus loss");
}

void toggle_popup_from_hotkey(PopupRecord& popup, OpenStart press, PopupRequest request) {
  const bool visible = popup_visible(popup);
  if (!visible) return show_popup(popup, press, request);
  if (!popup.popup_sticky.load()) return hide_popup(popup, true);
  const auto popup_window = popup_hwnd(popup);
  if (!popup_window) return;
  const bool holds = popup_is_foreground(popup);
  if (press && holds) {
    // The sticky popup lets the keys go.
    if (!release_capture(popup)) {
      if (auto target = popup.paste_target.get(); target && foreground_is_popup(popup, popup_window)) {
        const HandingOver handing(popup);
        (void)force_foreground(popup, target);
      }
    }
    popup_log().debug("sticky popup released the keys: {}", foreground_and_focus(popup));
    return emit_popup_keys(popup);
  }
  if (holds) {
    if (key_capture_active(popup)) remember_foreground_target(popup);
    return;
  }
  sticky_popup_take_back(popup, foreground_window(popup), popup_window);
}

bool popup_editor_take_keyboard(PopupRecord& popup) {
  const auto popup_window = popup_hwnd(popup);
  if (!popup_window || !popup.styles || !popup.styles->is_window(*popup_window) || !popup_visible(popup)) return false;
  const bool paused = release_capture(popup);
  if (paused) popup.editor_paused_capture.store(true);
  if (popup.app) {
    // The focus request goes to the event loop and is not awaited. The popup's window is made to
    // take no focus, which a window manager honours: it accepts the focus while the card is open.
    popup.editor_holds_keyboard.store(true);
    (void)popup.app->post([app = popup.app, styles = popup.styles, window = *popup_window] {
      app->take_keyboard("popup", true);
      if (styles) (void)styles->request_foreground(window);
    });
  }
  if (!foreground_is_popup(popup, popup_window)) (void)force_foreground(popup, popup_window);
  if (!foreground_is_popup(popup, popup_window)) {
    popup_log().warn("the editor could not take the keyboard: {}", foreground_and_focus(popup));
    popup_give_keyboard_back(popup);
    if (paused) {
      popup.editor_paused_capture.store(false);
      // Back on the paste target, and only while it is in front: the foreground may be another
      // program by now, whose keys would vanish into the popup.
      auto target = popup.paste_target.get();
      if (target && same(foreground_window(popup), target)) (void)start_popup_key_capture(popup, target, popup_window);
    }
    emit_popup_keys(popup);
    return false;
  }
  popup_log().debug("editor open: {}", foreground_and_focus(popup));
  emit_popup_keys(popup);
  return true;
}

void popup_give_keyboard_back(PopupRecord& popup) {
  if (!popup.editor_holds_keyboard.exchange(false) || !popup.app) return;
  (void)popup.app->post([app = popup.app] { app->take_keyboard("popup", false); });
}

void popup_editor_release_keyboard(PopupRecord& popup) {
  popup_give_keyboard_back(popup);
  if (!popup.editor_paused_capture.exchange(false)) return;  // the popup keeps the foreground it had
  const auto popup_window = popup_hwnd(popup);
  const auto target = popup.paste_target.get();
  if (!popup_window || !popup_visible(popup) || !target) return;
  if (key_capture_unsuitable(popup, *target)) return;
  {
    const HandingOver handing(popup);
    (void)force_foreground(popup, target);
    if (!start_popup_key_capture(popup, target, popup_window)) (void)force_foreground(popup, popup_window);
  }
  popup_log().debug("editor closed: {}", foreground_and_focus(popup));
  emit_popup_keys(popup);
}

bool end_queue_placing(PopupRecord& popup) {
  if (!popup.placing_active.exchange(false)) return false;
  popup.list_closing_press.store(false);
  if (popup.seams.finish_queue_placing) popup.seams.finish_queue_placing();
  return true;
}

void end_placing(PopupRecord& popup, bool saved) {
  // The popup's size is free again: no maximum, the minimum of its opening.
  popup.placing.max_size.set(std::nullopt);
  if (popup.seams.limit_popup_size) popup.seams.limit_popup_size({400, 220}, std::nullopt);
  if (!popup.app) return;
  (void)popup.app->emit(EventTarget::all(), "popup:placing-ended", nlohmann::ordered_json{{"saved", saved}});
}

void restore_popup_transitions(PopupRecord& popup) {
  if (popup.seams.uncloak_queue_window) popup.seams.uncloak_queue_window();
  auto window = popup_hwnd(popup);
  if (!window || !popup.styles) return;
  if (auto uncloaked = popup.styles->set_window_cloak(*window, false); uncloaked)
    popup.popup_cloaked.store(false);
  else
    placing_log().error("the popup stays cloaked: {}", platform_error_text(uncloaked.error()));
  if (auto transitions = popup.styles->enable_window_transitions(*window); !transitions)
    placing_log().debug("the popup stays without Windows' transitions: {}", platform_error_text(transitions.error()));
}

}  // namespace qm::app
