#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "base/store_error.h"

namespace qm {

class Connection;

// The user-ordered tables. The table's name goes into the statements from here only, never
// from outside text.
enum class OrderedTable { Collections, Forms };

// Moves `id` in front of `before` (to the end when `before` is none or not in the list) and
// renumbers every row 0, 1, 2, ... in list order. False when `id` is not in the table. Runs on the
// caller's connection inside the caller's transaction.
std::expected<bool, StoreError> move_in_order(Connection& db, OrderedTable table, std::string_view id,
                                              std::optional<std::string_view> before);

}  // namespace qm
