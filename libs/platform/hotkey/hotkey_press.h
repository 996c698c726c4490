#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qm::platform {

// What a hotkey source hands its callback on each press.
struct HotkeyPress {
  std::chrono::steady_clock::time_point pressed_at;  // when the key went down
  bool via_hook = false;                             // seen by the Win+V hook, not a registered hotkey
};

using HotkeyCallback = std::shared_ptr<const std::function<void(const HotkeyPress&)>>;

inline HotkeyCallback make_hotkey_callback(std::function<void(const HotkeyPress&)> callback) {
  return std::make_shared<const std::function<void(const HotkeyPress&)>>(std::move(callback));
}

}  // namespace qm::platform
