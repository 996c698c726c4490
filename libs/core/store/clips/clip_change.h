#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/store_error.h"
#include "core/store/db/sql_value.h"

namespace qm {

class ClipDatabase;

// One changing statement on one clip in its own transaction, with the clip's search row rebuilt
// when the row changed (its search text depends on the title and on masking); whether it did.
std::expected<bool, StoreError> change_clip(ClipDatabase& store, std::string_view sql, SqlValues values,
                                            const std::string& clip_id_text);

}  // namespace qm
