#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "base/json/error.h"
#include "base/json/node.h"

namespace qm::json {

// Reads the name of a variant without data and answers its index in `names`: a string equal to
// one of the names (exact, case-sensitive), or an object with exactly one member whose name is one
// of them and whose value is null (an empty object too when `empty_object_is_unit`). Errors:
// "unknown variant ...", "invalid value: map, expected map with a single key",
// "invalid type: {}, expected unit" for the member's value, "invalid type: {}, expected string or
// map" for any other value.
std::expected<std::size_t, Error> read_unit_variant(const Node& node, std::span<const std::string_view> names,
                                                    bool empty_object_is_unit = false);

// The strict form for wire formats whose writers only ever send the name: a string equal to one of
// `names` (exact, case-sensitive), nothing else. Errors: "unknown variant ...", and
// "invalid type: {}, expected a string" for any other value.
std::expected<std::size_t, Error> read_name_variant(const Node& node, std::span<const std::string_view> names);

}  // namespace qm::json
