#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// One character of a UTF-8 text and its bytes.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A character beyond ASCII starting at `i`.
CodePoint multibyte_code_point_at(std::string_view text, std::size_t i);

// The character starting at `i` (which must be inside the text). A byte that starts no valid
// sequence reads as U+FFFD of length 1, so every loop moves on.
inline CodePoint code_point_at(std::string_view text, std::size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return {byte, 1};
  return multibyte_code_point_at(text, i);
}

// The character ending at `end` (exclusive, greater than 0).
CodePoint code_point_before(std::string_view text, std::size_t end);

// Calls fn(value, bytes) for every character in order.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = code_point_at(text, i);
    fn(cp.value, text.substr(i, cp.length));
    i += cp.length;
  }
}

void append_utf8(std::string& out, char32_t cp);

}  // namespace qm
