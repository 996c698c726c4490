#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Modifier bits of a hotkey; the same values the system's hotkey registration takes.
inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModCtrl = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModWin = 8;

struct Hotkey {
  std::string key;              // canonical key name, never empty
  std::uint32_t modifiers = 0;  // kMod* bits
  bool operator==(const Hotkey&) const = default;
};

// The modifier bit a word names in key texts ("ctrl", "strg", "control", "alt", "shift",
// "umschalt", "win", "windows", "meta", "super"; ASCII case ignored), or none.
std::optional<std::uint32_t> modifier_word_bit(std::string_view word);

// Reads a hotkey text such as "Ctrl+Shift+V" or "strg + umschalt + v": modifier words in any
// order and ASCII case (German and English), exactly one key. A key without modifiers is accepted
// only for F1 to F24.
std::optional<Hotkey> parse_hotkey(std::string_view text);

// "Win", "Ctrl", "Alt", "Shift" for the bits set, in that order, then the key.
std::vector<std::string> hotkey_parts(const Hotkey& hotkey);

// The canonical text: hotkey_parts joined with "+", e.g. "Win+V".
std::string format_hotkey(const Hotkey& hotkey);

// Why a typed trigger text is refused; `trigger_error_name` gives the names the commands report.
enum class TriggerTextError : std::uint8_t { TooShort = 0, TooLong = 1, Space = 2 };
std::string_view trigger_error_name(TriggerTextError error);

// The trimmed trigger, or why it is refused: white space or a control character inside, fewer
// than 2 or more than 24 characters.
std::expected<std::string, TriggerTextError> validate_trigger(std::string_view text);

}  // namespace qm
