#pragma once

#include <string>
#include <string_view>

namespace qm {

// The SHA-256 digest of the text's bytes as 64 lowercase hexadecimal digits.
std::string sha256_text(std::string_view text);

// A new random version-4 UUID, lowercase and hyphenated (8-4-4-4-12).
std::string new_guid_text();

}  // namespace qm
