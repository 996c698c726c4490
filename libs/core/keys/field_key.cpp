#include "core/keys/field_key.h"

#include <array>
#include <optional>

#include <utf8proc.h>

#include "base/ascii.h"
#include "base/check.h"
#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/keys/hotkey.h"
#include "core/keys/key_names.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 5> kNumpadKeys{"Add", "Subtract", "Multiply", "Divide", "Decimal"};

// Names of keys whose character depends on the keyboard layout: they type text.
constexpr std::array<std::string_view, 16> kLayoutKeys{
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Dead",  "Equal",     "IntlBackslash",
    "IntlRo",    "IntlYen",   "Minus",       "Period",       "Plus",  "Quote", "Semicolon", "Slash"};

struct Chord {
  bool ctrl = false, shift = false, alt = false, win = false, alt_graph = false;
  bool have_key = false;
  bool non_key = false;  // a key that types a character of the layout
  std::string key;
};

// Sets the modifier a piece names; false when it names none.
bool take_modifier(std::string_view piece, Chord& chord) {
  if (equals_ascii_ci(piece, "altgr")) return chord.alt_graph = true;
  auto bit = modifier_word_bit(piece);
  if (!bit) return false;
  chord.alt = chord.alt || *bit == kModAlt;
  chord.ctrl = chord.ctrl || *bit == kModCtrl;
  chord.shift = chord.shift || *bit == kModShift;
  chord.win = chord.win || *bit == kModWin;
  return true;
}

bool is_layout_key(std::string_view piece) {
  if (piece.size() > 15) return false;
  for (std::string_view name : kLayoutKeys) {
    if (equals_ascii_ci(piece, name)) return true;
  }
  return false;
}

// The one code point of a piece, or none when it has more (or invalid UTF-8).
std::optional<char32_t> single_character(std::string_view piece) {
  utf8proc_int32_t cp;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(piece.data()),
                            static_cast<utf8proc_ssize_t>(piece.size()), &cp);
  if (n <= 0 || static_cast<std::size_t>(n) != piece.size()) return std::nullopt;
  return static_cast<char32_t>(cp);
}

// Resolves the key piece into the chord; false when the text is refused at once.
bool take_key(std::string_view piece, Chord& chord) {
  chord.have_key = true;
  if (piece.starts_with("Numpad")) {
    std::string_view rest = piece.substr(6);
    if (rest.empty()) return false;
    for (std::string_view name : kNumpadKeys) {
      if (rest == name) {
        chord.key = std::string(name);
        return true;
      }
    }
    chord.non_key = true;
    return true;
  }
  if (auto name = normalize_key_name(piece)) {
    chord.key = std::move(*name);
    return true;
  }
  if (is_layout_key(piece)) {
    chord.non_key = true;
    return true;
  }
  auto single = single_character(piece);
  if (!single) return false;
  bool control = *single < 0x20 || (*single >= 0x7F && *single <= 0x9F);
  if (control || is_white_space(*single)) return false;
  chord.non_key = true;
  return true;
}

bool types_text(const std::string& key) {
  if (key.size() == 1 || key == "Space") return true;
  for (std::string_view name : kNumpadKeys) {
    if (key == name) return true;
  }
  return false;
}

std::expected<FieldKey, FieldKeyError> decide(const Chord& chord) {
  using enum FieldKeyError;
  if (!chord.have_key) return std::unexpected(Invalid);
  if (chord.alt_graph || (chord.ctrl && chord.alt)) return std::unexpected(AltGraph);
  bool command = chord.ctrl || chord.alt || chord.win;
  if (chord.non_key) return std::unexpected(command ? Invalid : Typing);
  const std::string& key = chord.key;
  if (key == "Escape" || key == "Insert" || key == "CapsLock" || key == "NumLock" || key == "ScrollLock") {
    return std::unexpected(Reserved);
  }
  if (key == "Tab" && chord.shift && !command) return std::unexpected(Reserved);
  if (key == "PrintScreen") return std::unexpected(Invalid);
  if (types_text(key) && !command) return std::unexpected(Typing);
  FieldKey out{key, chord.ctrl, chord.shift, chord.alt, chord.win};
  if (is_reserved_chord(out)) return std::unexpected(Reserved);
  return out;
}

}  // namespace

std::string_view field_key_error_word(FieldKeyError error) {
  static constexpr std::array<std::string_view, 6> kWords{"invalid",  "typing", "altGraph",
                                                          "reserved", "same",   "hotkey"};
  return kWords[static_cast<std::size_t>(error)];
}

std::expected<FieldKey, FieldKeyError> parse_field_key(std::string_view text) {
  Chord chord;
  std::string_view rest = text;
  for (;;) {
    auto plus = rest.find('+');
    std::string_view piece = trim_unicode(rest.substr(0, plus));
    if (!piece.empty() && !take_modifier(piece, chord)) {
      if (chord.have_key || !take_key(piece, chord)) return std::unexpected(FieldKeyError::Invalid);
    }
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  return decide(chord);
}

std::expected<FieldKey, FieldKeyError> parse_field_key_for_role(FieldKeyRole role, std::string_view text) {
  if (role == FieldKeyRole::Accept && equals_ascii_ci(trim_unicode(text), "space")) {
    return FieldKey{"Space"};
  }
  return parse_field_key(text);
}

FieldKey accept_key_in_force(std::string_view text) {
  auto key = parse_field_key_for_role(FieldKeyRole::Accept, text);
  return key ? *key : builtin_field_key(FieldKeyRole::Accept, kDefaultAcceptKey);
}

FieldKey toggle_key_in_force(std::string_view text) {
  auto key = parse_field_key(text);
  return key ? *key : builtin_field_key(FieldKeyRole::Toggle, kDefaultToggleKey);
}

std::vector<std::string> field_key_names(const FieldKey& key) {
  return hotkey_parts(Hotkey{key.key, hotkey_modifiers(key)});
}

std::string field_key_text(const FieldKey& key) { return format_hotkey(Hotkey{key.key, hotkey_modifiers(key)}); }

bool is_reserved_chord(const FieldKey& key) {
  bool win_only = key.win && !key.ctrl && !key.alt && !key.shift;
  bool ctrl_alt_only = key.ctrl && key.alt && !key.win && !key.shift;
  return (win_only && key.key == "L") || (ctrl_alt_only && key.key == "Delete");
}

std::uint32_t hotkey_modifiers(const FieldKey& key) {
  return (key.alt ? kModAlt : 0) | (key.ctrl ? kModCtrl : 0) | (key.shift ? kModShift : 0) | (key.win ? kModWin : 0);
}

FieldKey builtin_field_key(FieldKeyRole role, std::string_view text) {
  auto key = parse_field_key_for_role(role, text);
  QM_CHECK(key.has_value(), "a built-in field key does not parse");
  return *key;
}

}  // namespace qm
