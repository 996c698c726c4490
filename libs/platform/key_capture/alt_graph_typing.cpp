#include "platform/key_capture/alt_graph_typing.h"

#include <array>

#include "os/input.h"
#include "os/virtual_keys.h"
#include "platform/hotkey/hotkey_key.h"
#include "platform/key_capture/key_to_text.h"

namespace qm::platform {

namespace {

constexpr std::uint8_t kPressed = 0x80;
constexpr std::uint8_t kToggled = 0x01;

LayoutTyping finding(const KeyText& text) {
  switch (text.kind) {
    case KeyText::Kind::kText: return {LayoutTyping::Kind::kText, text.text};
    case KeyText::Kind::kDead: return {LayoutTyping::Kind::kDead, {}};
    case KeyText::Kind::kNone: break;
  }
  return {};
}

}  // namespace

std::optional<std::vector<LayoutTyping>> AltGraphTyping::typing(std::string_view key, bool shift) const {
  const std::optional<std::uint32_t> vk = parse_hotkey_key(key);
  if (!vk) return std::nullopt;
  const std::vector<std::uint64_t> layouts = input_.get_keyboard_layout_list();
  if (layouts.empty()) return std::nullopt;
  // Ctrl and right Alt (AltGr) always; the chord's other modifiers but Shift play no part.
  std::array<std::uint8_t, 256> state{};
  state[os::kVkControl] = state[os::kVkMenu] = state[os::kVkLControl] = state[os::kVkRMenu] = kPressed;
  if (shift) state[os::kVkShift] = state[os::kVkLShift] = kPressed;
  std::array<std::uint8_t, 256> with_caps = state;
  with_caps[os::kVkCapital] = kToggled;

  std::vector<LayoutTyping> findings;
  findings.reserve(layouts.size());
  const auto code = static_cast<std::uint16_t>(*vk);
  for (std::uint64_t layout : layouts) {
    const auto scan = static_cast<std::uint16_t>(input_.map_virtual_key_ex(*vk, os::kMapvkVkToVsc, layout));
    KeyText text = key_to_text(input_, code, scan, state, layout);
    if (text.kind == KeyText::Kind::kNone) text = key_to_text(input_, code, scan, with_caps, layout);
    findings.push_back(finding(text));
  }
  return findings;
}

}  // namespace qm::platform
