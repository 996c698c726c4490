#include "core/settings/hex_colour.h"

#include <fmt/format.h>

#include "base/bytes.h"

namespace qm {

std::optional<Rgb> parse_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    int high = hex_digit_value(text[1 + 2 * i]);
    int low = hex_digit_value(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

std::string format_hex_colour(Rgb colour) {
  return fmt::format("#{:02x}{:02x}{:02x}", colour.red, colour.green, colour.blue);
}

}  // namespace qm
