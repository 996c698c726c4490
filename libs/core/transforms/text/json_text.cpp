#include "core/transforms/text/json_text.h"

#include "base/json/parse.h"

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

std::optional<std::string_view> json_value_text(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && json_white_space(text[start])) ++start;
  json::ParseOptions options;
  options.max_depth = kJsonTextMaxDepth;
  options.lone_surrogates = true;
  std::size_t end = start;
  if (!json::parse_prefix(text, end, options)) return std::nullopt;
  for (std::size_t k = end; k < text.size(); ++k) {
    if (!json_white_space(text[k])) return std::nullopt;
  }
  return text.substr(start, end - start);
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
