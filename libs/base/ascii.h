#pragma once

#include <string>
#include <string_view>

namespace qm {

// ASCII-only letter case, for the rules that say "ASCII case": other bytes compare as they are.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

bool equals_ascii_ci(std::string_view a, std::string_view b);
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

}  // namespace qm
