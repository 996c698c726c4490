#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qm::json {

using Json = nlohmann::ordered_json;

// Compact form: no spaces, keys in insertion order, non-ASCII written as is, invalid UTF-8 in
// strings replaced with U+FFFD.
std::string write_compact(const Json& value);

}  // namespace qm::json
