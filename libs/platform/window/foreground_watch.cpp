#include "platform/window/foreground_watch.h"

#include "os/win_events.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/message_thread/message_thread.h"
#include "platform/window/window_facts.h"

namespace qm::platform {

std::uint64_t install_foreground_hook(const MessageThread& thread, os::WinEvents& events, const os::Windows& windows) {
  auto hook = call_and_wait(thread, [&events, &windows]() -> std::uint64_t {
    auto on_foreground = [&windows](os::Hwineventhook, std::uint32_t, os::Hwnd window, std::int32_t, std::int32_t,
                                    std::uint32_t, std::uint32_t) {
      on_foreground_event(explorer_window(windows, window));
    };
    return events
        .set_win_event_hook(os::kEventSystemForeground, os::kEventSystemForeground, on_foreground, 0, 0,
                            os::kWinEventOutOfContext)
        .value_or(0);
  });
  return hook.value_or(0);
}

std::uint64_t watch_foreground_changes(const MessageThread& thread, os::WinEvents& events,
                                       std::function<void(std::uint64_t window)> changed) {
  auto hook = call_and_wait(thread, [&events, &changed]() -> std::uint64_t {
    auto on_foreground = [changed = std::move(changed)](os::Hwineventhook, std::uint32_t, os::Hwnd window, std::int32_t,
                                                        std::int32_t, std::uint32_t, std::uint32_t) { changed(window); };
    return events
        .set_win_event_hook(os::kEventSystemForeground, os::kEventSystemForeground, on_foreground, 0, 0,
                            os::kWinEventOutOfContext)
        .value_or(0);
  });
  return hook.value_or(0);
}

void remove_foreground_hook(const MessageThread& thread, os::WinEvents& events, std::uint64_t hook) {
  if (hook == 0) return;
  (void)run_on_message_thread(thread, [&events, hook] { (void)events.unhook_win_event(hook); });
}

}  // namespace qm::platform
