#include "core/transforms/text/hex_text.h"

#include "base/bytes.h"
#include "base/utf8.h"
#include "core/transforms/text/code_points.h"

namespace qm {

std::string hex_encode_text(std::string_view text) { return hex_lower(as_bytes(text)); }

namespace {

bool separates_groups(char32_t cp) { return cp == ',' || cp == '-' || cp == ':' || is_white_space(cp); }

// Appends a group's digits, without its "0x"; false when anything else is in it.
bool append_group(std::string_view group, std::string& digits) {
  if (group.starts_with("0x") || group.starts_with("0X")) group.remove_prefix(2);
  for (char c : group) {
    if (hex_digit_value(c) < 0) return false;
  }
  digits += group;
  return true;
}

}  // namespace

TextResult hex_decode_text(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  std::size_t group_start = 0;
  bool bad = false;
  auto end_group = [&](std::size_t end) {
    if (!bad && end > group_start) bad = !append_group(text.substr(group_start, end - group_start), digits);
  };
  for (std::size_t i = 0; i < text.size() && !bad;) {
    CodePoint cp = code_point_at(text, i);
    if (separates_groups(cp.value)) {
      end_group(i);
      group_start = i + cp.length;
    } else if (cp.value >= 0x80 || (hex_digit_value(static_cast<char>(cp.value)) < 0 && cp.value != 'x' && cp.value != 'X')) {
      bad = true;  // no group can hold it: stop before reading the rest
    }
    i += cp.length;
  }
  end_group(text.size());
  if (bad || digits.empty()) return std::unexpected(TransformError::InvalidHex);
  auto bytes = hex_decode(digits);
  if (!bytes || utf8_error(as_text(*bytes))) return std::unexpected(TransformError::InvalidHex);
  return std::string(as_text(*bytes));
}

}  // namespace qm
