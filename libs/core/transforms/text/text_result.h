#pragma once

#include <expected>
#include <string>

#include "core/transforms/transform_error.h"

namespace qm {

// What one text transform makes: the new text, or why it failed.
using TextResult = std::expected<std::string, TransformError>;

}  // namespace qm
