#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>


namespace qm::os {
class Input;
struct KeyboardInput;
}  // namespace qm::os

namespace qm::platform {

// The modifier keys held now, in this order: left and right Shift, Ctrl, Alt, Windows.
std::vector<std::uint32_t> held_modifier_keys(const os::Input& input);

// The chord Ctrl+`vk` with the user's keys still held: every held key but the Ctrl keys is
// released; Ctrl is pressed around the key unless the user holds one (which then serves the
// chord and stays down); the held Shift keys go down again. Alt and Windows stay released.
std::vector<os::KeyboardInput> ctrl_chord_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                               std::uint32_t vk);

// Erases `count` characters and pastes: every held key released (Ctrl too), `count` Backspace
// taps, Ctrl+V, then the held Shift keys down again.
std::vector<os::KeyboardInput> erase_and_paste_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                                    std::uint16_t count);

// Erases `count` characters: every held key released, `count` Backspace taps, then the held
// Shift keys down again, so that the user's Shift stays down.
std::vector<os::KeyboardInput> erase_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                            std::uint16_t count);

// The accept chord sent on as the user pressed it, with the user's keys still held: the held
// modifiers the chord does not use are released, the ones it needs and are not held pressed
// (Windows, Ctrl, Alt, Shift), the key tapped, those released again (Shift, Alt, Ctrl, Windows),
// and the released Shift and Ctrl keys pressed again; a released Alt or Windows key stays up.
struct ChordToSend {
  std::uint32_t vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
};
std::vector<os::KeyboardInput> accept_chord_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                                   const ChordToSend& chord);

// One SendInput call with the whole batch; true when the system took every event. A short batch
// is logged with the action's name.
bool send_input_batch(os::Input& input, std::span<const os::KeyboardInput> events, std::string_view action);

}  // namespace qm::platform
