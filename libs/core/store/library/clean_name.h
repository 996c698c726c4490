#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kNameMaxChars = 80;    // collections and forms
inline constexpr std::size_t kTitleMaxChars = 200;  // clip titles

// A user-given name or title as it is stored: Unicode white space trimmed at both ends, at most
// `max_chars` code points kept, the end trimmed again. None when nothing is left. Bytes that are
// no UTF-8 become U+FFFD first, so the stored text always decrypts as text again.
std::optional<std::string> clean_name(std::string_view text, std::size_t max_chars);

// The first `max_chars` code points of a valid UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t max_chars);

}  // namespace qm
