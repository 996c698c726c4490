#include "core/transforms/text/base64_text.h"

#include "base/base64.h"
#include "base/utf8.h"
#include "core/transforms/text/code_points.h"

namespace qm {

std::string base64_encode_text(std::string_view text) { return base64_encode(as_bytes(text)); }

namespace {

bool is_base64_digit(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The text without white space, in the standard alphabet, with its padding made exact; none when
// no padding can make it whole.
std::optional<std::string> standard_form(std::string_view text) {
  std::string digits;
  digits.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = code_point_at(text, i);
    i += cp.length;
    if (cp.value == '-') digits += '+';
    else if (cp.value == '_') digits += '/';
    else if (cp.value == '=' || is_base64_digit(cp.value)) digits += static_cast<char>(cp.value);
    else if (!is_white_space(cp.value)) return std::nullopt;  // stop at the first stranger
  }
  while (!digits.empty() && digits.back() == '=') digits.pop_back();
  if (digits.empty()) return std::nullopt;
  switch (digits.size() % 4) {
    case 1: return std::nullopt;
    case 2: digits += "=="; break;
    case 3: digits += '='; break;
    default: break;
  }
  return digits;
}

}  // namespace

TextResult base64_decode_text(std::string_view text) {
  auto standard = standard_form(text);
  if (!standard) return std::unexpected(TransformError::InvalidBase64);
  auto bytes = base64_decode(*standard);
  if (!bytes || utf8_error(as_text(*bytes))) return std::unexpected(TransformError::InvalidBase64);
  return std::string(as_text(*bytes));
}

}  // namespace qm
