#pragma once

#include <cstdint>
#include <memory>

#include "platform/key_capture/key_capture_state.h"

namespace qm::os {
class Input;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The wake message: any thread posts it to `capture_window` to have the hook thread add or
// remove its mouse hook, which only the installing thread may do.
inline constexpr std::uint32_t kCaptureWakeMessage = 0x8020;
// The field pick's timer on `capture_window`, and how long a pick waits for a click.
inline constexpr std::uint64_t kPickTimerId = 0x5053;
inline constexpr std::uint32_t kPickTimeoutMs = 120000;

inline constexpr const char* kKeyCaptureLogTarget = "quillmere_platform_windows::key_capture";

// What the hook procedures of key capture share, all of it used on the hook thread: the system
// calls, the state record, and the thread's own mouse hook handle. The hooks installed hold it
// shared, so it outlives any event still on its way to them.
struct KeyCaptureHooks : std::enable_shared_from_this<KeyCaptureHooks> {
  KeyCaptureHooks(os::Windows& w, os::Input& i, std::uint32_t own_process, std::shared_ptr<KeyCaptureState> s)
      : windows(w), input(i), own_process_id(own_process), state(std::move(s)) {}

  os::Windows& windows;
  os::Input& input;
  const std::uint32_t own_process_id;
  const std::shared_ptr<KeyCaptureState> state;
  std::uint64_t mouse_hook = 0;  // touched on the hook thread only
};

// Posts the wake message to the hook thread's window, if there is one. Caller holds the state lock.
void post_capture_wake(os::Windows& windows, const KeyCaptureState& state);

// The keyboard is held for the hook exactly while the popup captures; each place that starts or
// ends the capture tells the system. Caller holds the state lock.
void hold_keyboard_while_capturing(os::Input& input, KeyCaptureState& state);

}  // namespace qm::platform
