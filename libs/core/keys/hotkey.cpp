#include "core/keys/hotkey.h"

#include <array>

#include <utf8proc.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/keys/key_names.h"

namespace qm {

namespace {

struct ModifierWord {
  std::string_view word;
  std::uint32_t bit;
};

constexpr std::array<ModifierWord, 10> kModifierWords = {{
    {"alt", kModAlt},
    {"ctrl", kModCtrl},
    {"control", kModCtrl},
    {"strg", kModCtrl},
    {"shift", kModShift},
    {"umschalt", kModShift},
    {"win", kModWin},
    {"windows", kModWin},
    {"meta", kModWin},
    {"super", kModWin},
}};

bool is_function_key(std::string_view key) {
  return key.size() >= 2 && key[0] == 'F' && key[1] >= '0' && key[1] <= '9';
}

}  // namespace

std::optional<std::uint32_t> modifier_word_bit(std::string_view word) {
  std::string lowered = ascii_lower(word);
  for (const auto& m : kModifierWords)
    if (m.word == lowered) return m.bit;
  return std::nullopt;
}

std::optional<Hotkey> parse_hotkey(std::string_view text) {
  std::uint32_t modifiers = 0;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view part = trim_unicode(text.substr(start, plus - start));
    start = plus + 1;
    if (part.empty()) continue;
    if (auto bit = modifier_word_bit(part)) {
      modifiers |= *bit;
      continue;
    }
    if (key) return std::nullopt;
    key = normalize_key_name(part);
    if (!key) return std::nullopt;
  }
  if (!key) return std::nullopt;
  if (modifiers == 0 && !is_function_key(*key)) return std::nullopt;
  return Hotkey{std::move(*key), modifiers};
}

std::vector<std::string> hotkey_parts(const Hotkey& hotkey) {
  std::vector<std::string> parts;
  if (hotkey.modifiers & kModWin) parts.emplace_back("Win");
  if (hotkey.modifiers & kModCtrl) parts.emplace_back("Ctrl");
  if (hotkey.modifiers & kModAlt) parts.emplace_back("Alt");
  if (hotkey.modifiers & kModShift) parts.emplace_back("Shift");
  parts.push_back(hotkey.key);
  return parts;
}

std::string format_hotkey(const Hotkey& hotkey) {
  std::string text;
  for (const auto& part : hotkey_parts(hotkey)) {
    if (!text.empty()) text += '+';
    text += part;
  }
  return text;
}

std::string_view trigger_error_name(TriggerTextError error) {
  switch (error) {
    case TriggerTextError::TooShort:
      return "tooShort";
    case TriggerTextError::TooLong:
      return "tooLong";
    case TriggerTextError::Space:
      return "space";
  }
  return "space";
}

std::expected<std::string, TriggerTextError> validate_trigger(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++characters) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(trimmed.data() + i),
                              static_cast<utf8proc_ssize_t>(trimmed.size() - i), &cp);
    if (n <= 0) {  // a stray byte counts as one character and is no white space
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(n);
    bool control = cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
    if (control || is_white_space(static_cast<char32_t>(cp))) return std::unexpected(TriggerTextError::Space);
  }
  if (characters <= 1) return std::unexpected(TriggerTextError::TooShort);
  if (characters >= 25) return std::unexpected(TriggerTextError::TooLong);
  return std::string(trimmed);
}

}  // namespace qm
