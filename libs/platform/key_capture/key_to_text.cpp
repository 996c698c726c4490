#include "platform/key_capture/key_to_text.h"

#include <algorithm>
#include <array>

#include "base/utf16.h"
#include "os/input.h"
#include "os/virtual_keys.h"

namespace qm::platform {

namespace {

constexpr int kKeyTextCapacity = 8;
constexpr std::uint8_t kKeyDown = 0x80;

bool key_text_control(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

}  // namespace

KeyText key_to_text(const os::Input& input, std::uint16_t vk, std::uint16_t scan, bool shift, bool altgr,
                    std::uint64_t layout) {
  std::array<std::uint8_t, 256> state{};
  if (shift) state[os::kVkShift] = state[os::kVkLShift] = kKeyDown;
  if (altgr) state[os::kVkControl] = state[os::kVkMenu] = state[os::kVkLControl] = state[os::kVkRMenu] = kKeyDown;
  if (input.get_key_state(static_cast<int>(os::kVkCapital)) & 1) state[os::kVkCapital] = 1;
  return key_to_text(input, vk, scan, state, layout);
}

KeyText key_to_text(const os::Input& input, std::uint16_t vk, std::uint16_t scan,
                    std::span<const std::uint8_t, 256> state, std::uint64_t layout) {
  const os::ToUnicodeResult result =
      input.to_unicode_ex(vk, scan, state, kKeyTextCapacity, os::kToUnicodeKeepState, layout);
  if (result.result < 0) return {KeyText::Kind::kDead, utf8_from_utf16(up_to_first_zero(result.text))};
  if (result.result == 0) return {};
  const std::size_t length = std::min<std::size_t>({static_cast<std::size_t>(result.result),
                                                    static_cast<std::size_t>(kKeyTextCapacity), result.text.size()});
  const std::u16string_view units = std::u16string_view(result.text).substr(0, length);
  if (std::ranges::any_of(units, key_text_control)) return {};
  return {KeyText::Kind::kText, utf8_from_utf16(units)};
}

}  // namespace qm::platform
