#include "platform/activate/activate_window.h"

#include <array>

#include "base/log.h"
#include "os/input.h"
#include "os/virtual_keys.h"
#include "os/windows.h"
#include "platform/keyboard_hook/own_input_marker.h"

namespace qm::platform {

namespace {

os::InputRecord activation_key(std::uint32_t vk, bool up) {
  return os::KeyboardInput{.vk = static_cast<std::uint16_t>(vk), .scan = 0, .flags = up ? os::kKeyeventfKeyUp : 0u,
                           .time = 0, .extra_info = kOwnInputMarker};
}

}  // namespace

void activate_window(os::Input& input, os::Windows& windows, std::uint64_t window) {
  const bool alt_down = (static_cast<std::uint16_t>(input.get_async_key_state(static_cast<int>(os::kVkMenu))) & 0x8000) != 0;
  if (!alt_down) {
    // Alt down and up travel in one batch, so none of the user's keys can fall between them; the
    // unassigned key between keeps the tap from being a lone Alt that opens a menu.
    const std::array<os::InputRecord, 4> tap{activation_key(os::kVkMenu, false), activation_key(os::kVkUnassignedE8, false),
                                             activation_key(os::kVkUnassignedE8, true), activation_key(os::kVkMenu, true)};
    const std::uint32_t sent = input.send_input(tap, os::kInputRecordSize);
    if (sent < tap.size())
      log::get("quillmere_platform_windows::activate").debug("alt tap for activation sent {} of {} keys", sent, tap.size());
  }
  (void)windows.bring_window_to_top(window);
  (void)windows.set_foreground_window(window);
}

}  // namespace qm::platform
