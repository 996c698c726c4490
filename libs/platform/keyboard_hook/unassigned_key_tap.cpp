#include "platform/keyboard_hook/unassigned_key_tap.h"

#include <array>

#include "os/input.h"
#include "os/virtual_keys.h"
#include "platform/keyboard_hook/own_input_marker.h"

namespace qm::platform {

void tap_unassigned_key(os::Input& input) {
  const std::array<os::InputRecord, 2> tap{
      os::KeyboardInput{.vk = os::kVkUnassigned07, .scan = 0, .flags = 0, .time = 0, .extra_info = kOwnInputMarker},
      os::KeyboardInput{.vk = os::kVkUnassigned07, .scan = 0, .flags = os::kKeyeventfKeyUp, .time = 0,
                        .extra_info = kOwnInputMarker}};
  (void)input.send_input(tap, os::kInputRecordSize);
}

}  // namespace qm::platform
