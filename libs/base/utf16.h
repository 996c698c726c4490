#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qm {

// UTF-16 as the system hands it over, to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The NUL-terminated text at the start of a fixed buffer: up to the first NUL, or the whole
// buffer when it has none.
std::u16string_view until_nul(std::span<const char16_t> buffer);

}  // namespace qm
