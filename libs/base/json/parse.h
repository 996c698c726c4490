#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "base/json/error.h"
#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm::json {

struct ParseOptions {
  // Arrays and objects nested deeper than this fail with "recursion limit exceeded".
  std::size_t max_depth = 128;
};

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

// A parsed value (for example a command's argument) as a node without positions.
Node from_value(const Json& value);
// And back; a repeated member name keeps its later value.
Json to_value(const Node& node);

// The node as a parsed value would hold it: no positions, and a member name repeated in an object
// kept once, at its first place, with its last value. Number texts stay as written. Readers that
// take a member as one whole value first (and so never see a repeated name) read through this.
Node as_value(const Node& node);

}  // namespace qm::json
