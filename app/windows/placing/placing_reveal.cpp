#include <chrono>

#include "app/shell/shell.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/placing/placing_event_loop.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

constexpr std::chrono::milliseconds kRevealAfter{100};

void reveal_loop(std::stop_token stop, PopupRecord& popup, std::uint64_t token,
                 const std::shared_ptr<std::atomic<bool>>& done) {
  placing_sleep(popup, kRevealAfter);
  if (!stop.stop_requested()) {
    (void)ask_event_loop<bool>(popup, stop, [&popup, token] {
      reveal_placing(popup, token);
      return true;
    });
  }
  done->store(true);
}

}  // namespace

void reveal_placing_later(const std::shared_ptr<PopupRecord>& popup, std::uint64_t token) {
  std::lock_guard lock(popup->placing.thread_lock);
  auto& reveals = popup->placing.reveals;
  std::erase_if(reveals, [](const PlacingRecord::Reveal& r) { return r.done->load(); });  // joins the ended
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    reveals.push_back({done, std::jthread(reveal_loop, std::ref(*popup), token, done)});
  } catch (const std::system_error& e) {
    // Without its reveal the popup would stay cloaked: it is shown at once.
    placing_log().warn("the reveal of positioning mode could not wait: {}", e.what());
    if (popup->app) (void)popup->app->post([p = popup.get(), token] { reveal_placing(*p, token); });
  }
}

void reveal_placing(PopupRecord& popup, std::uint64_t token) {
  {
    std::lock_guard lock(popup.placing_cloak_note.mutex);
    PlacingCloakNote& note = popup.placing_cloak_note;
    // Hidden since, or cloaked anew by a later start: that start reveals.
    if (!note.cloaked || note.token != token) return;
    note.cloaked = false;
  }
  // The transitions are back: a queue window the refresh shows from now on needs no cloak.
  popup.transitions_token.set(std::nullopt);
  restore_popup_transitions(popup);
  placing_log().info("positioning mode on screen");
  if (!popup.placing_active.load()) return;
  const auto window = popup_hwnd(popup);
  const auto foreground = foreground_window(popup);
  if (!window || foreground == window || (foreground && foreground == queue_window_hwnd(popup))) return;
  const bool posted = popup.app && popup.styles &&
                      popup.app->post([&popup, w = *window] { (void)popup.styles->request_foreground(w); }).has_value();
  if (!posted) (void)force_foreground(popup, window);
}

}  // namespace qm::app
