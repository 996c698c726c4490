#include "core/transforms/fit/text_class.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/utf8.h"
#include "core/transforms/text/line_model.h"
#include "core/transforms/text/transform_apply.h"

namespace qm {
namespace {

bool readable(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    if (byte == 0x7F) return false;
    // U+0080 to U+009F are written 0xC2 0x80 to 0xC2 0x9F.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

bool only(std::string_view text, bool (*allowed)(char)) { return std::ranges::all_of(text, allowed); }

bool ascii_alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool base64_character(char c) { return ascii_alphanumeric(c) || c == '+' || c == '-' || c == '/' || c == '=' || c == '_'; }
bool hex_digit(char c) { return hex_digit_value(c) >= 0; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The facts about the trimmed text that most checks start from.
struct Trimmed {
  std::string_view t;
  bool no_white_space;
};

bool is_json(const Trimmed& s) {
  return (s.t.starts_with('{') || s.t.starts_with('[')) && yields_readable_text(TransformId::JsonPretty, s.t);
}

bool is_jwt(const Trimmed& s) {
  if (!s.no_white_space || s.t.size() < 3 || !s.t.starts_with("eyJ")) return false;
  std::size_t parts = 0;
  for (std::size_t start = 0; start <= s.t.size(); ++parts) {
    std::size_t dot = std::min(s.t.find('.', start), s.t.size());
    std::string_view part = s.t.substr(start, dot - start);
    if (part.empty() || !only(part, base64_character)) return false;
    start = dot + 1;
  }
  return parts == 3 && yields_readable_text(TransformId::JwtDecode, s.t);
}

bool has_several_lines(std::string_view text) {
  std::size_t filled = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = std::min(find_line_break(text, start), text.size());
    if (!trim_unicode(text.substr(start, end - start)).empty() && ++filled == 2) return true;
    if (end == text.size()) return false;
    start = end + 1;
  }
}

bool is_web_address(const Trimmed& s) {
  return s.no_white_space && s.t.size() >= 7 &&
         (starts_with_ascii_ci(s.t, "http://") || starts_with_ascii_ci(s.t, "https://"));
}

bool is_path(const Trimmed& s) {
  std::string_view t = s.t;
  bool drive = t.size() >= 3 && ascii_letter(t[0]) && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
  bool unc = t.starts_with("\\\\");
  bool unix_path = t.starts_with('/') && t.find('/', 1) != std::string_view::npos && s.no_white_space;
  return drive || unc || unix_path;
}

bool is_hex(const Trimmed& s) {
  return s.no_white_space && s.t.size() >= 4 && s.t.size() % 2 == 0 && only(s.t, hex_digit) &&
         yields_readable_text(TransformId::HexDecode, s.t);
}

bool is_base64(const Trimmed& s) {
  return s.no_white_space && s.t.size() >= 8 && s.t.size() % 4 == 0 && only(s.t, base64_character) &&
         yields_readable_text(TransformId::Base64Decode, s.t);
}

bool is_number(const Trimmed& s) { return s.no_white_space && transform_apply(TransformId::NumberToDecimal, s.t).ok; }

bool is_escaped(const Trimmed& s) {
  if (s.t.find("\\u") == std::string_view::npos) return false;
  TransformOutput out = transform_apply(TransformId::UnicodeUnescape, s.t);
  return out.ok && out.text != s.t;
}

struct Check {
  TextClass text_class;
  bool (*holds)(const Trimmed&);
};

// In order after the line count, for texts of one line.
constexpr Check kSingleLineChecks[] = {
    {TextClass::WebAddress, is_web_address}, {TextClass::Path, is_path},     {TextClass::Hex, is_hex},
    {TextClass::Base64, is_base64},          {TextClass::Number, is_number}, {TextClass::Escaped, is_escaped},
};

}  // namespace

bool yields_readable_text(TransformId id, std::string_view text) {
  TransformOutput out = transform_apply(id, text);
  return out.ok && !out.text.empty() && readable(out.text);
}

TextClass text_class(std::string_view text) {
  std::string_view t = trim_unicode(text);
  Trimmed s{t, !contains_white_space(t)};
  if (is_json(s)) return TextClass::Json;
  if (is_jwt(s)) return TextClass::Jwt;
  if (has_several_lines(text)) return TextClass::SeveralLines;
  for (const Check& check : kSingleLineChecks) {
    if (check.holds(s)) return check.text_class;
  }
  return TextClass::Plain;
}

}  // namespace qm
