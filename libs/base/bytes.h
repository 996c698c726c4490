#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes to_bytes(std::string_view text) {
  auto view = as_bytes(text);
  return {view.begin(), view.end()};
}

// Lower-case hexadecimal, two digits per byte.
std::string hex_lower(ByteView bytes);
// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char c);
// Bytes from hexadecimal digits in either case; none for an odd length or a non-digit.
std::optional<Bytes> hex_decode(std::string_view text);


}  // namespace qm
