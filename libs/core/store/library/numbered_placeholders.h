#pragma once

#include <cstddef>
#include <string>

namespace qm {

// Parameters k to k+n-1 of a list: "?k, ?, ?, ...", the empty text for n = 0. Only the first is
// numbered: a bare "?" takes the number after the highest so far, while SQLite looks up every
// numbered one in a list of those seen, which makes preparing n of them quadratic (100,000 ids
// took a minute).
std::string numbered_placeholders(std::size_t first, std::size_t count);

}  // namespace qm
