#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/node.h"

namespace qm::json {

// A reading error: the message and, for text, the position it refers to.
struct Error {
  std::string message;
  std::optional<Pos> at;

  // The message followed by " at line {} column {}" when there is a position.
  std::string text() const;
};

// How a found value is named in messages: `string "abc"`, "integer `5`", "floating point `1.5`",
// "boolean `true`", "null", "sequence", "map". A long string or number is quoted as its start
// with its length (base/quoted_text.h), as are the names the errors below quote.
std::string describe(const Node& found);

// "invalid type: {found}, expected {expected}"
Error invalid_type(const Node& found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
Error invalid_value(const Node& found, std::string_view expected);
// "invalid length {n}, expected {expected}"
Error invalid_length(std::size_t n, std::string_view expected, std::optional<Pos> at = std::nullopt);
// "missing field `{name}`"
Error missing_field(std::string_view name, std::optional<Pos> at = std::nullopt);
// "duplicate field `{name}`"
Error duplicate_field(const Member& member);
// "unknown variant `{found}`, expected one of `a`, `b`" (or "expected `a`" for one, "there are no
// variants" for none)
Error unknown_variant(const Node& found, const std::vector<std::string_view>& variants);
// "unknown field `{name}`, expected one of ..." for readers that refuse unknown names.
Error unknown_field(const Member& member, const std::vector<std::string_view>& fields);
// Any other message, positioned at `at` when it came from text.
Error custom(std::string message, const Node& at);

}  // namespace qm::json
