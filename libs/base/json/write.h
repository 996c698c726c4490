#pragma once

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

}  // namespace qm::json
