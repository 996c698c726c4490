#include "core/transforms/text/json_text.h"

#include "base/bytes.h"

namespace qm {
namespace {

bool json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// When a string starts at `i`, copies it with its quotes and moves `i` past it; a backslash
// protects the character after it. The text is checked JSON, so every string is closed.
bool copy_string(std::string_view text, std::size_t& i, std::string& out) {
  if (text[i] != '"') return false;
  std::size_t k = i + 1;
  while (text[k] != '"') k += text[k] == '\\' ? 2 : 1;
  out += text.substr(i, k + 1 - i);
  i = k + 1;
  return true;
}

}  // namespace

namespace {

// Checks one value against the JSON grammar (RFC 8259) without building anything. A \u escape
// may name half a surrogate pair on its own, as the grammar allows; the transforms copy escapes
// as written.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : s_(text) {}

  // The end of the value that starts at `start`, or none.
  std::optional<std::size_t> value_end(std::size_t start) {
    i_ = start;
    if (!value()) return std::nullopt;
    return i_;
  }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  void skip_white_space() {
    while (i_ < s_.size() && json_white_space(s_[i_])) ++i_;
  }
  void skip_digits() {
    while (digit()) ++i_;
  }

  bool value() {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{': return container('}');
      case '[': return container(']');
      case '"': return string();
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  // An object or array: members (a string, ":" and a value) or items, separated by ",".
  bool container(char close) {
    if (++depth_ > kJsonTextMaxDepth) return false;
    ++i_;
    skip_white_space();
    if (at(close)) {
      ++i_;
      --depth_;
      return true;
    }
    for (;;) {
      skip_white_space();
      if (close == '}') {
        if (!at('"') || !string()) return false;
        skip_white_space();
        if (!at(':')) return false;
        ++i_;
        skip_white_space();
      }
      if (!value()) return false;
      skip_white_space();
      if (at(close)) break;
      if (!at(',')) return false;
      ++i_;
    }
    ++i_;
    --depth_;
    return true;
  }

  bool string() {
    ++i_;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++i_;
        continue;
      }
      if (++i_ >= s_.size()) return false;
      char escape = s_[i_++];
      if (escape == 'u') {
        for (int k = 0; k < 4; ++k, ++i_)
          if (i_ >= s_.size() || hex_digit_value(s_[i_]) < 0) return false;
      } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

  bool number() {
    if (at('-')) ++i_;
    if (at('0')) {
      ++i_;
    } else if (digit()) {
      skip_digits();
    } else {
      return false;
    }
    if (at('.')) {
      ++i_;
      if (!digit()) return false;
      skip_digits();
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (!digit()) return false;
      skip_digits();
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<std::string_view> json_value_text(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && json_white_space(text[start])) ++start;
  auto end = JsonChecker(text).value_end(start);
  if (!end) return std::nullopt;
  for (std::size_t k = *end; k < text.size(); ++k) {
    if (!json_white_space(text[k])) return std::nullopt;
  }
  return text.substr(start, *end - start);
}

std::string json_minified(std::string_view value_text) {
  std::string out;
  out.reserve(value_text.size());
  for (std::size_t i = 0; i < value_text.size();) {
    if (copy_string(value_text, i, out)) continue;
    char c = value_text[i++];
    if (!json_white_space(c) && c != '\f') out += c;
  }
  return out;
}

std::string json_prettified(std::string_view minified) {
  std::string out;
  out.reserve(minified.size() * 2);
  std::size_t depth = 0;
  auto new_line = [&] {
    out += '\n';
    out.append(depth * 2, ' ');
  };
  for (std::size_t i = 0; i < minified.size(); ++i) {
    // In minified JSON a string is followed by a structural character or by the end.
    if (copy_string(minified, i, out) && i == minified.size()) break;
    char c = minified[i];
    bool opens = c == '{' || c == '[';
    bool closes = c == '}' || c == ']';
    if (closes) {
      --depth;
      bool empty = i > 0 && (minified[i - 1] == '{' || minified[i - 1] == '[');
      if (!empty) new_line();
    }
    out += c;
    if (c == ':') out += ' ';
    if (c == ',') new_line();
    if (opens) {
      ++depth;
      bool empty = i + 1 < minified.size() && (minified[i + 1] == '}' || minified[i + 1] == ']');
      if (!empty) new_line();
    }
  }
  return out;
}

TextResult json_minify_text(std::string_view text) {
  auto value = json_value_text(text);
  if (!value) return std::unexpected(TransformError::InvalidJson);
  return json_minified(*value);
}

TextResult json_pretty_text(std::string_view text) {
  auto value = json_value_text(text);
  if (!value) return std::unexpected(TransformError::InvalidJson);
  return json_prettified(json_minified(*value));
}

}  // namespace qm
