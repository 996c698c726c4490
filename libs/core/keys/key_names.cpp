#include "core/keys/key_names.h"

#include <array>

#include "base/ascii.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, 25> kNamedKeys = {
    "Space",   "Tab",      "Enter",    "Escape", "Backspace", "Insert", "Delete",  "Home",        "End",
    "PageUp",  "PageDown", "Up",       "Down",   "Left",      "Right",  "Pause",   "PrintScreen", "ScrollLock",
    "NumLock", "CapsLock", "Multiply", "Add",    "Subtract",  "Divide", "Decimal",
};

constexpr std::size_t kLongestName = 15;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "F1".."F24", "f05", "F+7"; none for anything else, so the caller goes on with the names.
std::optional<std::string> function_key(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || (text[0] != 'F' && text[0] != 'f')) return std::nullopt;
  std::string_view digits = text.substr(1);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int number = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 24) return std::nullopt;
  return "F" + std::to_string(number);
}

}  // namespace

std::optional<std::string> normalize_key_name(std::string_view text) {
  if (text.size() == 1) {
    char c = text[0];
    if (is_ascii_letter(c)) return std::string(1, ascii_upper(c));
    if (is_ascii_digit(c)) return std::string(1, c);
    return std::nullopt;
  }
  if (auto f = function_key(text)) return f;
  if (equals_ascii_ci(text, "spacebar") || equals_ascii_ci(text, "leertaste")) return "Space";
  if (text.size() > kLongestName) return std::nullopt;
  for (std::string_view name : kNamedKeys)
    if (equals_ascii_ci(text, name)) return std::string(name);
  return std::nullopt;
}

}  // namespace qm
