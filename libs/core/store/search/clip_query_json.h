#pragma once

#include <expected>

#include "base/json/error.h"
#include "base/json/node.h"
#include "core/store/search/clip_query.h"

namespace qm {

// The JSON form the pages send: keys matched exactly, unknown keys ignored, a repeated key
// refused with "duplicate field `{}`", a missing limit meaning 200.
std::expected<ClipQuery, json::Error> read_clip_query(const json::Node& node);

}  // namespace qm
