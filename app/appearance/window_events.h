#pragma once

#include <cstdint>
#include <string_view>

namespace qm::app {

class Shell;

// A native event of one of the program's windows, as the desktop reports it.
enum class WindowEventKind : std::uint8_t {
  kResized,
  kMoved,
  kScaleFactorChanged,  // the window's DPI changed
  kCloseRequested,
  kFocus,         // gained or lost, as `focused` says
  kThemeChanged,  // Windows switched between light and dark
  kOther,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kOther;
  bool focused = false;
};

// The one handler every window's native events go through: re-themes on a light/dark change,
// re-makes the icons after a DPI change, keeps the borders in step with the focus and hands the
// popup's, the queue's and the main window's events to their owners. Answers true when the
// window's closing is prevented. Event-loop thread.
bool handle_window_event(Shell& shell, std::string_view label, std::uint64_t window, const WindowEvent& event);

// Whether the window of this label stays when asked to close (the popup, the queue and the main
// window hide instead); what `handle_window_event` answers for the close, known before it runs.
bool window_close_prevented(std::string_view label);

}  // namespace qm::app
