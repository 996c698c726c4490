#pragma once

namespace qm::os {
class Input;
}

namespace qm::platform {

// One batch of SendInput: the unassigned key 0x07 down and up, marked as the program's own input.
// A key between a held Alt or Windows key's press and release keeps the system from taking the
// release as a lone press (the menu bar, the Start menu). Refusals are ignored.
void tap_unassigned_key(os::Input& input);

}  // namespace qm::platform
