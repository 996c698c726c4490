#include "app/windows/popup/show_popup.h"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_placement.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "app/windows/popup/popup_log.h"
#include "core/settings/settings_store.h"
#include "platform/key_capture/key_capture.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

std::string hotkey_text(const PopupRecord& popup) {
  return popup.state && popup.state->settings ? popup.state->settings->current_settings().hotkey : AppSettings{}.hotkey;
}

// The opening begins: its timing, the reminders it shows, its generation, and the target's
// description when it is to be prepared; then the page hears of it.
void popup_open_timing(PopupRecord& popup, const OpenStart& press, std::chrono::steady_clock::time_point shown_at,
                       bool took_foreground, bool prepare) {
  std::optional<OpenTiming> timing;
  if (press) timing = OpenTiming{*press, shown_at, took_foreground};
  if (popup.open_timing.exchange(std::move(timing)))
    popup_log().debug("popup open timing dropped: the page never reported its frame");
  std::vector<Id> reminded;
  if (popup.seams.take_reminders_for_popup) reminded = popup.seams.take_reminders_for_popup();
  std::uint64_t generation = 0;
  {
    PopupOpening& opening = popup.popup_opening;
    std::lock_guard lock(opening.mutex);
    generation = ++opening.generation;
    opening.open = true;
    opening.target = prepare ? PopupOpening::Target::Uncomputed : PopupOpening::Target::None;
    opening.target_info.reset();
    opening.computing = false;
    opening.reminded = std::move(reminded);
  }
  popup.popup_opening.changed.notify_all();
  if (prepare && popup.seams.prepare_popup_target) popup.seams.prepare_popup_target(generation);
  if (popup.app)
    (void)popup.app->emit(EventTarget::all(), "popup:opened", nlohmann::ordered_json{{"hotkey", hotkey_text(popup)}});
}

void place(PopupRecord& popup, std::uint64_t popup_window, const PopupRequest& request) {
  std::expected<PopupPlacement, PlatformError> placed;
  switch (request.kind) {
    case PopupRequestKind::AtCursor:
    case PopupRequestKind::AtRect: placed = popup_place_near_anchor(popup, request); break;
    case PopupRequestKind::BySettings: placed = popup_place_from_settings(popup, popup.paste_target.get()); break;
    case PopupRequestKind::BySettingsAtMain: placed = popup_place_from_settings(popup, main_window_hwnd(popup)); break;
  }
  if (!placed) {
    popup_log().warn("popup position unavailable, keeping the last one: {}", platform_error_text(placed.error()));
    return;
  }
  popup.popup_keep_clear.set(placed->keep_clear);
  const core::ScreenRect& r = placed->rect;
  if (auto moved = popup.styles->move_window_dpi(popup_window, r.x, r.y, r.width, r.height); !moved)
    popup_log().warn("positioning the popup failed: {}", platform_error_text(moved.error()));
}

bool popup_takes_foreground(const PopupRecord& popup, std::optional<std::uint64_t> foreground, std::uint64_t popup_window) {
  return !foreground || *foreground == popup_window || key_capture_unsuitable(popup, *foreground);
}

// The target keeps the foreground; its keys are captured for the popup.
void show_beside_target(PopupRecord& popup, std::uint64_t target, std::uint64_t popup_window, const OpenStart& press,
                        bool prepare) {
  if (!popup.styles->is_window(popup_window)) {
    popup_log().error("showing popup failed: {}", fmt::format("{:#x} is not a window", popup_window));
    return;
  }
  (void)popup.styles->show_window_no_activate(popup_window);
  popup_open_timing(popup, press, std::chrono::steady_clock::now(), false, prepare);
  if (popup.key_capture && popup.key_capture->capture_keys_for_popup(target, popup_window)) {
    emit_popup_capturing(popup, true);
    emit_popup_keys(popup);
    popup_log().debug("popup shown, the foreground stays put: {}", foreground_and_focus(popup));
    return;
  }
  popup_log().warn("key capture unavailable, the popup takes the foreground");
  (void)force_foreground(popup, popup_window);
  emit_popup_keys(popup);
}

// The popup takes the foreground.
void show_in_front(PopupRecord& popup, std::uint64_t popup_window, const OpenStart& press, bool prepare) {
  if (auto shown = popup.styles->show_window(popup_window); !shown) {
    popup_log().error("showing popup failed: {}", platform_error_text(shown.error()));
    return;
  }
  const auto shown_at = std::chrono::steady_clock::now();
  if (!popup.styles->request_foreground(popup_window)) (void)force_foreground(popup, popup_window);
  popup_log().debug("popup shown: {}", foreground_and_focus(popup));
  popup_open_timing(popup, press, shown_at, true, prepare);
  emit_popup_keys(popup);
}

void show_and_place(PopupRecord& popup, const OpenStart& press, const PopupRequest& request) {
  if (end_queue_placing(popup)) end_placing(popup, false);
  const auto popup_window = popup_hwnd(popup);
  if (!popup_window || !popup.styles) {
    popup_log().error("popup window is missing");
    return;
  }
  const auto foreground = foreground_window(popup);
  const auto queue = queue_window_hwnd(popup);
  bool changed = false;
  if (foreground && *foreground != *popup_window && (!queue || *foreground != *queue)) {
    popup.paste_target.set(foreground);
    changed = true;
  }
  if (popup.popup_sticky.load() && popup_visible(popup)) {
    popup_log().debug("popup is sticky and already visible, only refreshing the target");
    if (!popup_is_foreground(popup)) sticky_popup_take_back(popup, foreground, popup_window);
    return;
  }
  if (popup.app) {
    auto posted = popup.app->post([hide = popup.seams.hide_notice_for_popup] {
      if (hide) hide();
    });
    if (!posted) log::get("quillmere_lib::notice").warn("the notice window could not be reached: {}", posted.error());
  }
  if (popup.seams.send_field_assist) popup.seams.send_field_assist(PopupFieldAssistMessage::PopupKeysTaken);
  place(popup, *popup_window, request);
  const bool prepare =
      changed && (request.kind == PopupRequestKind::BySettings || request.kind == PopupRequestKind::BySettingsAtMain);
  if (popup_takes_foreground(popup, foreground, *popup_window))
    show_in_front(popup, *popup_window, press, prepare);
  else
    show_beside_target(popup, *foreground, *popup_window, press, prepare);
}

}  // namespace

void finish_popup_change(PopupRecord& popup) {
  const bool token = popup.transitions_token.take().has_value();
  if (token || popup.popup_cloaked.load() || (popup.queue && popup.queue->cloaked.load()))
    restore_popup_transitions(popup);
  if (popup.seams.post_queue_window_refresh) popup.seams.post_queue_window_refresh();
}

void show_popup(PopupRecord& popup, OpenStart press, PopupRequest request) {
  show_and_place(popup, press, request);
  finish_popup_change(popup);
}

}  // namespace qm::app
