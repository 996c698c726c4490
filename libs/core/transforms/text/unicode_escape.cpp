#include "core/transforms/text/unicode_escape.h"

#include <optional>

#include "base/bytes.h"
#include "core/transforms/text/code_points.h"

namespace qm {
namespace {

void append_unit_escape(std::string& out, char32_t unit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

}  // namespace

std::string unicode_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for_each_code_point(text, [&](char32_t cp, std::string_view bytes) {
    switch (cp) {
      case '\t': out += "\\t"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\\': out += "\\\\"; return;
      default: break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
      out += bytes;
    } else if (cp < 0x10000) {
      append_unit_escape(out, cp);
    } else {
      append_unit_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_unit_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  });
  return out;
}

namespace {

// The code unit a one-letter escape stands for.
std::optional<char16_t> simple_escape(char c) {
  switch (c) {
    case '"': case '\'': case '/': case '\\': return c;
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    default: return std::nullopt;
  }
}

// Turns code units into UTF-8, pairing surrogates; a lone surrogate is refused.
class Utf16Writer {
 public:
  explicit Utf16Writer(std::string& out) : out_(out) {}

  bool put(char16_t unit) {
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_ != kNone) {
      if (!low) return false;
      append_utf8(out_, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00));
      high_ = kNone;
      return true;
    }
    if (low) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      return true;
    }
    append_utf8(out_, unit);
    return true;
  }

  bool finished() const { return high_ == kNone; }

 private:
  static constexpr char16_t kNone = 0;  // no high surrogate waits for its partner
  std::string& out_;
  char16_t high_ = kNone;
};

// Reads the escape after the backslash at `i`, leaving `i` after it; none when it is no escape.
std::optional<char16_t> read_escape(std::string_view text, std::size_t& i) {
  if (i + 1 >= text.size()) return std::nullopt;
  char kind = text[i + 1];
  if (kind != 'u') {
    i += 2;
    return simple_escape(kind);
  }
  if (i + 6 > text.size()) return std::nullopt;
  char16_t unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    int digit = hex_digit_value(text[k]);
    if (digit < 0) return std::nullopt;
    unit = static_cast<char16_t>(unit << 4 | digit);
  }
  i += 6;
  return unit;
}

}  // namespace

TextResult unicode_unescape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf16Writer writer(out);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      CodePoint cp = code_point_at(text, i);
      // A character outside the escapes may not stand between the halves of a surrogate pair.
      if (!writer.finished()) return std::unexpected(TransformError::InvalidEscape);
      out += text.substr(i, cp.length);
      i += cp.length;
      continue;
    }
    auto unit = read_escape(text, i);
    if (!unit || !writer.put(*unit)) return std::unexpected(TransformError::InvalidEscape);
  }
  if (!writer.finished()) return std::unexpected(TransformError::InvalidEscape);
  return out;
}

}  // namespace qm
