#include "platform/paste/key_batches.h"

#include <algorithm>
#include <array>

#include "base/log.h"
#include "os/input.h"
#include "os/virtual_keys.h"
#include "platform/keyboard_hook/own_input_marker.h"

namespace qm::platform {

namespace {

constexpr std::array<std::uint32_t, 8> kModifierOrder = {os::kVkLShift, os::kVkRShift, os::kVkLControl, os::kVkRControl,
                                                         os::kVkLMenu,  os::kVkRMenu,  os::kVkLWin,     os::kVkRWin};
constexpr std::uint32_t kBatchVkBack = 0x08;
constexpr std::uint32_t kBatchVkV = 0x56;

bool is_ctrl(std::uint32_t vk) { return vk == os::kVkLControl || vk == os::kVkRControl; }
bool is_shift(std::uint32_t vk) { return vk == os::kVkLShift || vk == os::kVkRShift; }

// One marked event: the scan code of the key on this thread's layout, its low byte in the event,
// the extended flag when the system calls it an extended key.
os::KeyboardInput key_event(const os::Input& input, std::uint32_t vk, bool up) {
  const std::uint32_t scan = input.map_virtual_key_ex(vk, os::kMapvkVkToVscEx, input.get_keyboard_layout(0));
  std::uint32_t flags = up ? os::kKeyeventfKeyUp : 0u;
  if (scan != 0) {
    flags |= os::kKeyeventfScanCode;
    if ((scan >> 8) == 0xE0) flags |= os::kKeyeventfExtendedKey;
  }
  return os::KeyboardInput{.vk = static_cast<std::uint16_t>(vk), .scan = static_cast<std::uint16_t>(scan & 0xFF),
                           .flags = flags, .time = 0, .extra_info = kOwnInputMarker};
}

void tap(const os::Input& input, std::vector<os::KeyboardInput>& out, std::uint32_t vk) {
  out.push_back(key_event(input, vk, false));
  out.push_back(key_event(input, vk, true));
}

void press_shifts_again(const os::Input& input, std::span<const std::uint32_t> held, std::vector<os::KeyboardInput>& out) {
  for (std::uint32_t vk : held)
    if (is_shift(vk)) out.push_back(key_event(input, vk, false));
}

}  // namespace

std::vector<std::uint32_t> held_modifier_keys(const os::Input& input) {
  std::vector<std::uint32_t> held;
  for (std::uint32_t vk : kModifierOrder)
    if ((static_cast<std::uint16_t>(input.get_async_key_state(static_cast<int>(vk))) & 0x8000) != 0) held.push_back(vk);
  return held;
}

std::vector<os::KeyboardInput> ctrl_chord_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                               std::uint32_t vk) {
  std::vector<os::KeyboardInput> out;
  for (std::uint32_t key : held)
    if (!is_ctrl(key)) out.push_back(key_event(input, key, true));
  if (std::ranges::any_of(held, is_ctrl)) {
    tap(input, out, vk);
  } else {
    out.push_back(key_event(input, os::kVkControl, false));
    tap(input, out, vk);
    out.push_back(key_event(input, os::kVkControl, true));
  }
  press_shifts_again(input, held, out);
  return out;
}

std::vector<os::KeyboardInput> erase_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                            std::uint16_t count) {
  std::vector<os::KeyboardInput> out;
  if (count == 0) return out;
  for (std::uint32_t key : held) out.push_back(key_event(input, key, true));
  for (std::uint16_t i = 0; i < count; ++i) tap(input, out, kBatchVkBack);
  press_shifts_again(input, held, out);
  return out;
}

std::vector<os::KeyboardInput> erase_and_paste_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                                    std::uint16_t count) {
  std::vector<os::KeyboardInput> out;
  for (std::uint32_t key : held) out.push_back(key_event(input, key, true));
  for (std::uint16_t i = 0; i < count; ++i) tap(input, out, kBatchVkBack);
  const std::vector<os::KeyboardInput> chord = ctrl_chord_inputs(input, {}, kBatchVkV);
  out.insert(out.end(), chord.begin(), chord.end());
  press_shifts_again(input, held, out);
  return out;
}

std::vector<os::KeyboardInput> accept_chord_inputs(const os::Input& input, std::span<const std::uint32_t> held,
                                                   const ChordToSend& chord) {
  const auto is_alt = [](std::uint32_t vk) { return vk == os::kVkLMenu || vk == os::kVkRMenu; };
  const auto is_win = [](std::uint32_t vk) { return vk == os::kVkLWin || vk == os::kVkRWin; };
  const auto used = [&](std::uint32_t vk) {
    return (is_shift(vk) && chord.shift) || (is_ctrl(vk) && chord.ctrl) || (is_alt(vk) && chord.alt) ||
           (is_win(vk) && chord.win);
  };
  const auto held_any = [&](auto kind) { return std::ranges::any_of(held, kind); };
  std::vector<os::KeyboardInput> out;
  std::vector<std::uint32_t> released;
  for (std::uint32_t vk : held)
    if (!used(vk)) {
      out.push_back(key_event(input, vk, true));
      released.push_back(vk);
    }
  std::vector<std::uint32_t> pressed;
  if (chord.win && !held_any(is_win)) pressed.push_back(os::kVkLWin);
  if (chord.ctrl && !held_any(is_ctrl)) pressed.push_back(os::kVkControl);
  if (chord.alt && !held_any(is_alt)) pressed.push_back(os::kVkMenu);
  if (chord.shift && !held_any(is_shift)) pressed.push_back(os::kVkShift);
  for (std::uint32_t vk : pressed) out.push_back(key_event(input, vk, false));
  tap(input, out, chord.vk);
  for (auto vk = pressed.rbegin(); vk != pressed.rend(); ++vk) out.push_back(key_event(input, *vk, true));
  for (std::uint32_t vk : released)
    if (is_shift(vk) || is_ctrl(vk)) out.push_back(key_event(input, vk, false));
  return out;
}

bool send_input_batch(os::Input& input, std::span<const os::KeyboardInput> events, std::string_view action) {
  const std::vector<os::InputRecord> records(events.begin(), events.end());
  const std::uint32_t injected = input.send_input(records, os::kInputRecordSize);
  if (injected == events.size()) return true;
  auto& log = log::get("quillmere_platform_windows::paste");
  if (log.should_log(log::Level::kWarn))
    log.warn("SendInput injected {} of {} {} key events", injected, events.size(), action);
  return false;
}

}  // namespace qm::platform
