#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm::json {

struct ParseOptions {
  // Arrays and objects nested deeper than this fail with "recursion limit exceeded".
  std::size_t max_depth = 128;
  // Whether values keep where they end in the text, for messages that point into it.
  bool positions = true;
  // Whether a name repeated in an object fails the reading ("duplicate field `x`" at the second
  // one), instead of being kept for the typed readers to judge.
  bool refuse_repeated_names = false;
};

// How a value from outside that its readers take whole (a page's message) is read: without
// positions, since its errors quote values rather than places in the text, and with a name
// repeated in any object refused, so that every reader after it meets each name once.
inline constexpr ParseOptions kStrictValue{.positions = false, .refuse_repeated_names = true};

// Reads one JSON value from the whole text; only white space may follow it ("trailing
// characters" otherwise). Syntax errors are positioned where they were found.
std::expected<Node, Error> parse(std::string_view text, const ParseOptions& options = {});

// Reads one value starting at `offset` (white space before it skipped) and leaves `offset`
// directly after it; what follows is not looked at.
std::expected<Node, Error> parse_prefix(std::string_view text, std::size_t& offset,
                                        const ParseOptions& options = {});

// Whether a failure of `parse` came from text that ended before its value did ("EOF while
// parsing ..."), as opposed to malformed text.
bool ended_early(const Error& parse_error);

// The member `name` of the object the text begins with, found even when the text as a whole does
// not read: the other members' values are stepped over by their brackets and quotes alone, so a bad
// string, nesting deeper than allowed or bytes after the object do not hide it. None when the text
// begins with no object, when the member is not met before the text stops making sense, when it
// stands twice, or when its own value does not read. A message that cannot be read can so still
// be answered by its id.
std::optional<Node> find_top_member(std::string_view text, std::string_view name, const ParseOptions& options = {});

// A value built by the program (a test's arguments, a record it wrote) as a node without
// positions. Nested deeper than the text reader allows, it fails as the text would: "recursion
// limit exceeded".
std::expected<Node, Error> from_value(const Json& value, const ParseOptions& options = {});

// The node as a parsed value would hold it: no positions, and a member name repeated in an object
// kept once, at its first place, with its last value. Number texts stay as written. Readers that
// take a member as one whole value first (and so never see a repeated name) read through this.
Node as_value(const Node& node);

}  // namespace qm::json
