#pragma once

#include <string_view>

namespace qm {

// Whether a text looks like code, or like a path, a link or a token: after trimming it starts
// with "http://", "https://", a drive ("C:\"), "/", "{" or "[", or is one run of 16 or more
// base64 characters, or it holds "=>" or the word "const".
bool looks_like_code(std::string_view text);

}  // namespace qm
