#include "platform/window/explorer_watch.h"

#include "os/win_events.h"
#include "os/windows.h"
#include "platform/window/window_facts.h"

namespace qm::platform {

std::expected<std::unique_ptr<ExplorerWatch>, PlatformError> ExplorerWatch::start(const ExplorerWatchSystem& system,
                                                                                 Handler handler) {
  QM_ASSIGN_OR_RETURN(MessageThread thread,
                      spawn_message_thread(system.threads, system.windows, kExplorerWatchThreadName, false));
  os::Windows& windows = system.windows;
  os::WinEvents& events = system.win_events;
  auto shared = std::make_shared<const Handler>(std::move(handler));
  auto hooked = call_and_wait(thread, [&]() -> std::expected<std::uint64_t, PlatformError> {
    auto on_foreground = [&windows, shared](os::Hwineventhook, std::uint32_t, os::Hwnd window, std::int32_t,
                                            std::int32_t, std::uint32_t, std::uint32_t) {
      (*shared)(explorer_window(windows, window));
    };
    auto hook = events.set_win_event_hook(os::kEventSystemForeground, os::kEventSystemForeground, on_foreground, 0, 0,
                                          os::kWinEventOutOfContext);
    if (!hook || *hook == 0) return std::unexpected(
          PlatformError::win32("SetWinEventHook", hook ? 0 : hresult_from_last_error(static_cast<std::int32_t>(hook.error()))));
    // What is in front already counts as having just come there.
    (*shared)(explorer_window(windows, windows.get_foreground_window()));
    return *hook;
  });
  if (!hooked || !*hooked) {
    stop_message_thread(thread);
    return std::unexpected(hooked ? hooked->error() : hooked.error());
  }
  return std::unique_ptr<ExplorerWatch>(new ExplorerWatch(events, std::move(thread), **hooked));
}

ExplorerWatch::~ExplorerWatch() {
  (void)run_on_message_thread(thread_, [this] { (void)win_events_.unhook_win_event(hook_); });
  stop_message_thread(thread_);
}

}  // namespace qm::platform
