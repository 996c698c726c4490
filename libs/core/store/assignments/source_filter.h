#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "base/store_error.h"
#include "core/store/db/sql_condition.h"

namespace qm {

class Connection;
class ContentCipher;

// The saved clips copied from the place's program or site that are not yet assigned there; none
// when the key is neither an app nor a site key, or nothing matches.
std::expected<std::optional<SqlCondition>, StoreError> source_clip_filter(const ContentCipher& cipher, Connection& db,
                                                                          std::string_view key);

}  // namespace qm
