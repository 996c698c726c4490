#include "app/windows/popup/install_popup.h"

#include <atomic>

#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/pictures/ocr/text_recognizer.h"
#include "core/transforms/clip/transformer.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/foreground_watch.h"
#include "platform/window/window_facts.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

// The window-event handler: each time the foreground moves into or out of the popup window, the
// popup hears of it on the event loop, as its window would (its record is found anew each time,
// so a start given up meanwhile is no longer reached).
void watch_popup_focus(Shell& app, const std::shared_ptr<AppState>& state, os::WinEvents& events) {
  if (!state->platform || !state->platform->message_thread) return;
  auto focused = std::make_shared<std::atomic<bool>>(false);
  const platform::MessageThread thread = *state->platform->message_thread;
  const std::uint64_t hook = platform::watch_foreground_changes(thread, events, [&app, focused](std::uint64_t window) {
    const bool now = app.window_handle("popup") == window;
    if (focused->exchange(now) == now) return;
    (void)app.post([&app, now] {
      if (auto popup = app.state().find<PopupRecord>()) popup_focus_lost(*popup, now);
    });
  });
  if (hook == 0) return;
  state->run->add_stop_step([weak = platform::MessageThread::Weak(thread), &events, hook] {
    if (auto held = weak.lock()) platform::remove_foreground_hook(*held, events, hook);
  });
}

}  // namespace

void install_popup(Shell& app, std::shared_ptr<AppState> state, PopupParts parts, StateStore& records) {
  auto popup = std::make_shared<PopupRecord>();
  auto transformer = std::make_shared<Transformer>();
  transformer->pictures = picture_readers(TextRecognizer(*parts.ocr));
  popup->ocr = std::move(parts.ocr);
  popup->transformer = std::move(transformer);
  popup->app = &app;
  popup->state = state;
  if (parts.system) popup->system.emplace(*parts.system);
  if (parts.system) {
    auto screen = std::make_shared<const platform::ScreenMonitors>(parts.system->monitors);
    popup->styles = std::make_shared<platform::WindowStyles>(parts.system->windows, *screen);
    popup->screen = std::move(screen);
    popup->facts = std::make_shared<const platform::WindowFacts>(parts.system->windows, parts.system->processes);
  }
  popup->key_capture = std::move(parts.key_capture);
  if (state && state->platform) popup->accessible_caret = state->platform->accessible_caret;
  popup->queue = parts.queue ? std::move(parts.queue) : std::make_shared<QueueWindowRecord>();
  records.manage<PopupRecord>(popup);
  if (parts.win_events) watch_popup_focus(app, state, *parts.win_events);
}

}  // namespace qm::app
