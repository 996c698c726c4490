#pragma once

#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// Each UTF-8 byte as two lowercase hexadecimal digits.
std::string hex_encode_text(std::string_view text);

// Hexadecimal digits in groups separated by white space, ",", "-" or ":", each group with an
// optional "0x"; the digits of all groups read as one run of bytes, which must be UTF-8.
// Fails with invalidHex.
TextResult hex_decode_text(std::string_view text);

}  // namespace qm
