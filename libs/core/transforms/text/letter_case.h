#pragma once

#include <string>
#include <string_view>

namespace qm {

// Full Unicode case mappings in the root locale (ß becomes SS; a capital sigma that ends a word
// lowercases to ς). The text must be UTF-8.
std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);

void append_upper(std::string& out, std::string_view text);
void append_lower(std::string& out, std::string_view text);
// The first character in uppercase (which may give more than one), the rest in lowercase.
void append_capitalised(std::string& out, std::string_view word);

// The Unicode properties words are cut by: Alphabetic or Numeric, Uppercase, Lowercase. ASCII is
// answered here, everything else by the Unicode tables.
bool unicode_word_character(char32_t cp);
bool unicode_uppercase(char32_t cp);
bool unicode_lowercase(char32_t cp);

inline bool is_uppercase(char32_t cp) { return cp < 0x80 ? cp >= 'A' && cp <= 'Z' : unicode_uppercase(cp); }
inline bool is_lowercase(char32_t cp) { return cp < 0x80 ? cp >= 'a' && cp <= 'z' : unicode_lowercase(cp); }
inline bool is_word_character(char32_t cp) {
  if (cp >= 0x80) return unicode_word_character(cp);
  return (cp >= '0' && cp <= '9') || is_uppercase(cp) || is_lowercase(cp);
}

}  // namespace qm
