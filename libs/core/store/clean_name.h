#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Longest name of a collection or form, and longest clip title (characters, not bytes).
inline constexpr std::size_t kNameLimit = 80;
inline constexpr std::size_t kTitleLimit = 200;

// A user-given name or title as stored: Unicode white space trimmed at both ends, cut to its
// first `max_chars` characters, trimmed at the end again; none when nothing is left.
std::optional<std::string> clean_name(std::string_view text, std::size_t max_chars);

}  // namespace qm
