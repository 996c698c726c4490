#include "platform/activate/force_foreground.h"

#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

bool window_minimised(const os::Windows& windows, std::uint64_t window) {
  auto style = windows.get_window_long(window, os::kGwlStyle);
  return style && (static_cast<std::uint32_t>(*style) & os::kWsMinimize) != 0;
}

bool force_foreground(os::Windows& windows, const os::Threads& threads, std::uint64_t window) {
  if (window == 0 || !windows.is_window(window)) return false;
  if (window_minimised(windows, window)) (void)windows.show_window(window, os::kSwRestore);
  if (windows.get_foreground_window() == window) return true;
  if (windows.set_foreground_window(window) && windows.get_foreground_window() == window) return true;

  const std::uint32_t self = threads.current_thread_id();
  const std::uint64_t foreground = windows.get_foreground_window();
  const std::uint32_t foreground_thread =
      foreground != 0 && windows.is_window(foreground) ? windows.get_window_thread_process_id(foreground).thread_id : 0;
  const std::uint32_t window_thread = windows.get_window_thread_process_id(window).thread_id;
  const bool to_foreground =
      foreground_thread != 0 && foreground_thread != self && windows.attach_thread_input(self, foreground_thread, true);
  const bool to_window = window_thread != 0 && window_thread != foreground_thread && window_thread != self &&
                         windows.attach_thread_input(self, window_thread, true);
  (void)windows.bring_window_to_top(window);
  (void)windows.set_foreground_window(window);
  if (to_window) (void)windows.attach_thread_input(self, window_thread, false);
  if (to_foreground) (void)windows.attach_thread_input(self, foreground_thread, false);
  return windows.get_foreground_window() == window;
}

}  // namespace qm::platform
