#pragma once

#include <cstddef>
#include <string>

namespace qm {

// "?k, ?k+1, ..., ?k+n-1"; the empty text for n = 0.
std::string numbered_placeholders(std::size_t first, std::size_t count);

}  // namespace qm
