#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// Standard Base64 (RFC 4648: A-Z a-z 0-9 + /) with "=" padding.
std::string base64_encode(ByteView bytes);

// Standard Base64 with exact padding: a length that is a multiple of 4, "=" only as the last one
// or two characters, nothing outside the alphabet. The unused low bits of the last character are
// not checked.
std::optional<Bytes> base64_decode(std::string_view text);

// As base64_decode, and the unused low bits of the last character must be zero too: each byte
// string has exactly one text that reads as it, the one base64_encode writes.
std::optional<Bytes> base64_decode_canonical(std::string_view text);

}  // namespace qm
