#pragma once

#include <cstdint>
#include <functional>

#include "platform/key_capture/key_capture_event.h"

namespace qm::app {

class Shell;

// Where key capture's events go besides the popup: the field-assist thread (signals, pick clicks,
// triggers and field queries, each as it came) and the picture paste (the window Ctrl+V was pressed
// in, on a thread of its own). Unset until field assist and the picture paste exist: their events
// are dropped.
struct KeyCaptureRoutes {
  std::function<void(const platform::KeyCaptureEvent&)> field_assist;
  std::function<void(std::uint64_t window)> picture_paste;
};

// The handler key capture reports to, on its worker thread: the popup's keys and modifiers become
// the popup page's "popup:key" and "popup:modifiers" (to the popup window only: typed keys may be
// a password), an ended capture "popup:capturing" false and "popup:keys", lost keys hide the
// popup on the event loop; the rest follows `routes`. Nothing reaches the popup before the start
// handed its records to the shell, and nothing about a key is logged.
platform::KeyCaptureHandler on_key_capture_event(Shell& app, KeyCaptureRoutes routes);

}  // namespace qm::app
