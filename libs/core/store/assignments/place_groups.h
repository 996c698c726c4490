#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/store_error.h"
#include "core/store/db/sql_condition.h"

namespace qm {

class Connection;
class ContentCipher;

// The clips of each field target whose host is the place `key`, groups in priority order. Runs on
// a connection whose caller holds the store lock.
using PlaceGroups = std::vector<std::vector<std::string>>;
std::expected<PlaceGroups, StoreError> place_assignment_groups(Connection& db, const ContentCipher& cipher,
                                                               std::string_view key);

// Clips assigned to the target key, or to one of the groups' fields.
SqlCondition assigned_to_condition(const ContentCipher& cipher, std::string_view key, const PlaceGroups& groups);

// The priority of a clip for the place or target a page is shown for, as an expression over
// `clips c`: 0 offered only through the place's source filter, 1 assigned to the target itself,
// 2, 3, ... assigned to a field of the place, group by group.
SqlCondition place_priority(const ContentCipher& cipher, std::string_view target, const PlaceGroups& groups);

}  // namespace qm
