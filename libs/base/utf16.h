#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// Windows text crosses the system boundary as UTF-16; inside the program all text is UTF-8.

// UTF-16 code units of a text; invalid UTF-8 becomes U+FFFD first.
std::u16string utf16_from_utf8(std::string_view text);
// UTF-8 of code units, each unpaired surrogate replaced by U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

// The code units of little-endian bytes; an odd trailing byte is ignored.
std::u16string utf16_units_from_le(ByteView bytes);
// The units as little-endian bytes.
Bytes utf16le_bytes(std::u16string_view units);

// The units up to the first NUL unit, or all of them when there is none.
std::u16string_view until_nul(std::u16string_view units);

}  // namespace qm
