#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The first n characters (Unicode scalar values) of the text, followed by "…" when the text has
// more; a text of n characters or fewer comes back unchanged. Never cuts inside a character.
std::string truncate_with_ellipsis(std::string_view text, std::size_t n);

}  // namespace qm
