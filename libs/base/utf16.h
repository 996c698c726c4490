#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// UTF-16 as the system's wide calls carry it. Invalid UTF-8 and unpaired surrogates become
// U+FFFD on the way.
std::u16string utf16_from_utf8(std::string_view utf8);
std::string utf8_from_utf16(std::u16string_view utf16);

// The code units as little-endian bytes, and back (an odd last byte is left out).
Bytes utf16le_bytes(std::u16string_view utf16);
std::u16string utf16_from_le_bytes(ByteView bytes);

// The units up to the first zero unit, or all of them when there is none.
std::u16string_view up_to_first_zero(std::u16string_view units);

}  // namespace qm
