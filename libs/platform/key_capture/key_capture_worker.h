#pragma once

#include "platform/key_capture/capture_channel.h"
#include "platform/key_capture/key_capture_event.h"
#include "platform/key_capture/key_capture_state_access.h"

namespace qm::os {
class Input;
class Processes;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// What the worker works with: the system's input (key text, Caps Lock, the unassigned-key tap),
// windows and processes (whose window a key went to, integrity levels), the key-capture state
// (to hold a found trigger and close a query) and the handler.
struct KeyCaptureWorkerContext {
  os::Input& input;
  os::Windows& windows;
  os::Processes& processes;
  KeyCaptureStateAccess& state;
  KeyCaptureHandler handler;
};

// The body of the worker thread: takes the messages one at a time, in the order they were sent,
// turns keys into text, follows typed triggers and field queries, writes the log lines and calls
// the handler (on this thread only, never under the state lock). Returns once every sender is
// gone and what they sent was handled.
void run_key_capture_worker(CaptureReceiver receiver, KeyCaptureWorkerContext context);

}  // namespace qm::platform
