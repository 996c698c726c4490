#include "base/json/error.h"

#include <fmt/format.h>

#include "base/quoted_text.h"

namespace qm::json {

std::string Error::text() const {
  if (!at) return message;
  return fmt::format("{} at line {} column {}", message, at->line, at->column);
}

namespace {

// A text as a quoted literal with the usual escapes, as messages show found strings; a long one
// as its start, with its length. (Not named "quoted": a std::string argument would find
// std::quoted by its namespace wherever <iomanip> comes first in a unity batch.)
std::string quoted_found(std::string_view text) {
  const QuotedText shown = quoted_text(text);
  std::string out = "\"";
  for (unsigned char c : shown.shown) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  out += shown.ellipsis();
  out += '"';
  out += shown.length();
  return out;
}

bool is_integer_text(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

std::string one_of(const std::vector<std::string_view>& names, const char* none) {
  if (names.empty()) return none;
  if (names.size() == 1) return fmt::format("expected `{}`", names[0]);
  if (names.size() == 2) return fmt::format("expected `{}` or `{}`", names[0], names[1]);
  std::string out = "expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace

std::string describe(const Node& found) {
  switch (found.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return fmt::format("boolean `{}`", found.boolean ? "true" : "false");
    case Kind::String: return "string " + quoted_found(found.text);
    case Kind::Number:
      return fmt::format("{} {}", is_integer_text(found.text) ? "integer" : "floating point", quote(found.text));
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

Error invalid_type(const Node& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe(found), expected), found.end};
}

Error invalid_value(const Node& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe(found), expected), found.end};
}

Error invalid_length(std::size_t n, std::string_view expected, std::optional<Pos> at) {
  return {fmt::format("invalid length {}, expected {}", n, expected), at};
}

Error missing_field(std::string_view name, std::optional<Pos> at) {
  return {fmt::format("missing field `{}`", name), at};
}

Error duplicate_field(const Member& member) {
  return {fmt::format("duplicate field {}", quote(member.name)), member.name_end};
}

Error unknown_variant(const Node& found, const std::vector<std::string_view>& variants) {
  return {fmt::format("unknown variant {}, {}", quote(found.text), one_of(variants, "there are no variants")), found.end};
}

Error unknown_field(const Member& member, const std::vector<std::string_view>& fields) {
  return {fmt::format("unknown field {}, {}", quote(member.name), one_of(fields, "there are no fields")), member.name_end};
}

Error custom(std::string message, const Node& at) { return {std::move(message), at.end}; }

}  // namespace qm::json
