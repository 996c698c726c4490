#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/store_error.h"
#include "core/store/clips/captured_clip.h"

namespace qm {

class Connection;
class ClipDatabase;

// Stores a captured clip at the given time, or refreshes the clip with the same kind and content
// and moves it to the top. One transaction, the search row included.
std::expected<InsertOutcome, StoreError> insert_captured_clip(ClipDatabase& store, CapturedClip captured, TimeMs at);

}  // namespace qm
