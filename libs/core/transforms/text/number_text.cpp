#include "core/transforms/text/number_text.h"

#include <algorithm>

#include "base/expected_macros.h"
#include "base/bytes.h"
#include "base/utf8.h"

namespace qm {
namespace {

__extension__ typedef unsigned __int128 Magnitude;

// The largest magnitudes of a signed 128-bit integer: 2^127 - 1, and 2^127 for a negative value.
constexpr Magnitude kLargestPositive = ~Magnitude{0} >> 1;
constexpr Magnitude kLargestNegative = kLargestPositive + 1;

struct Number {
  bool negative = false;
  Magnitude magnitude = 0;
};

struct Prefix {
  std::string_view text;
  unsigned radix;
};

constexpr Prefix kPrefixes[] = {{"#", 16}, {"0x", 16}, {"0X", 16}, {"0b", 2},
                                {"0B", 2}, {"0o", 8},  {"0O", 8}};

unsigned radix_after_prefix(std::string_view& digits) {
  for (const Prefix& prefix : kPrefixes) {
    if (digits.starts_with(prefix.text)) {
      digits.remove_prefix(prefix.text.size());
      return prefix.radix;
    }
  }
  return 10;
}

// A character that is no digit of the base makes the text invalidNumber even where the digits
// before it have already left the range.
std::expected<Number, TransformError> read_number(std::string_view text) {
  text = trim_unicode(text);
  Number number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned radix = radix_after_prefix(text);
  bool any_digit = false;
  bool too_large = false;
  const Magnitude limit = number.negative ? kLargestNegative : kLargestPositive;
  for (char c : text) {
    if (c == '_') continue;
    any_digit = true;
    int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::unexpected(TransformError::InvalidNumber);
    if (too_large) continue;
    if (number.magnitude > (limit - static_cast<unsigned>(digit)) / radix) {
      too_large = true;
      continue;
    }
    number.magnitude = number.magnitude * radix + static_cast<unsigned>(digit);
  }
  if (!any_digit) return std::unexpected(TransformError::InvalidNumber);
  if (too_large) return std::unexpected(TransformError::NumberTooLarge);
  if (number.magnitude == 0) number.negative = false;
  return number;
}

std::string digits_of(Magnitude magnitude, unsigned radix) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out += kDigits[static_cast<unsigned>(magnitude % radix)];
    magnitude /= radix;
  } while (magnitude != 0);
  std::ranges::reverse(out);
  return out;
}

struct Style {
  std::string_view prefix;
  unsigned radix;
};

Style style_of(NumberBase base) {
  switch (base) {
    case NumberBase::Hex: return {"0x", 16};
    case NumberBase::Binary: return {"0b", 2};
    case NumberBase::Decimal: break;
  }
  return {"", 10};
}

}  // namespace

TextResult number_text(std::string_view text, NumberBase base) {
  QM_ASSIGN_OR_RETURN(auto number, read_number(text));
  Style style = style_of(base);
  std::string out = number.negative ? "-" : "";
  out += style.prefix;
  out += digits_of(number.magnitude, style.radix);
  return out;
}

}  // namespace qm
