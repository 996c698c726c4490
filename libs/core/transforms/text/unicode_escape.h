#pragma once

#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// Tab, line feed, carriage return and backslash as \t, \n, \r, \\; printable ASCII as it is;
// everything else as one \uXXXX (lowercase digits) per UTF-16 code unit.
std::string unicode_escape_text(std::string_view text);

// The reverse, accepting the JSON escapes and \' ; \u needs exactly four hexadecimal digits and
// the code units must pair their surrogates. Fails with invalidEscape.
TextResult unicode_unescape_text(std::string_view text);

}  // namespace qm
