#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One chord of the keys that act in other programs' fields: the accept key and the toggle key.
struct FieldKey {
  std::string key;  // canonical key name, never empty
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
  bool operator==(const FieldKey&) const = default;
};

enum class FieldKeyRole : std::uint8_t { Accept, Toggle };

// Why a field key is refused; parsing gives the first four.
enum class FieldKeyError : std::uint8_t { Invalid, Typing, AltGraph, Reserved, Same, Hotkey };

// "invalid", "typing", "altGraph", "reserved", "same", "hotkey": the words the page receives.
std::string_view field_key_error_word(FieldKeyError error);

inline constexpr std::string_view kDefaultAcceptKey = "Tab";
inline constexpr std::string_view kDefaultToggleKey = "Ctrl+Space";

// A chord text such as "Ctrl+Space" or "strg + leertaste": modifiers in any order, one key.
std::expected<FieldKey, FieldKeyError> parse_field_key(std::string_view text);
// As parse_field_key; the accept key may also be a bare Space.
std::expected<FieldKey, FieldKeyError> parse_field_key_for_role(FieldKeyRole role, std::string_view text);

// The key in force for a setting's text: its parse, or the default when it is refused.
FieldKey accept_key_in_force(std::string_view text);
FieldKey toggle_key_in_force(std::string_view text);

// "Win", "Ctrl", "Alt", "Shift" as set, then the key.
std::vector<std::string> field_key_names(const FieldKey& key);
// The parts joined with "+".
std::string field_key_text(const FieldKey& key);

// Win+L, and Ctrl+Alt+Delete: chords the system keeps for itself.
bool is_reserved_chord(const FieldKey& key);

// The modifier bits of the chord, as a hotkey holds them.
std::uint32_t hotkey_modifiers(const FieldKey& key);

// A field key the program ships (a default or a spare of a role), which always parses.
FieldKey builtin_field_key(FieldKeyRole role, std::string_view text);

}  // namespace qm
