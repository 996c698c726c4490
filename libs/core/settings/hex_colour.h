#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// "#" and exactly six hexadecimal digits of either case; nothing else is a colour text.
std::optional<Rgb> parse_hex_colour(std::string_view text);

// "#rrggbb" with lower-case digits.
std::string format_hex_colour(Rgb colour);

}  // namespace qm
