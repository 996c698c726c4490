#pragma once

#include <string>
#include <string_view>

namespace qm {

// Switches a path between its Windows and Unix spellings: C:\x and /c/x (also /mnt/c/x),
// \\server\share and //server/share, a\b and a/b. An empty text and a file: address come back
// as they were.
std::string path_swap_text(std::string_view text);

}  // namespace qm
