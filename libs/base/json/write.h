#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json/json_fwd.h"
#include "base/json/node.h"

namespace qm::json {

// Compact form: no spaces, keys in insertion order, non-ASCII written as is, invalid UTF-8 in
// strings replaced with U+FFFD.
std::string write_compact(const Json& value);

// A node in the same compact form, numbers exactly as written and repeated names as they stand;
// used to quote a value read from outside in a message.
std::string write_compact(const Node& node);

// The text, or null when there is none.
inline Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace qm::json
