#pragma once

#include "base/bytes.h"
#include "core/transforms/transform_output.h"

namespace qm {

// A transform's picture result: ok, no text, the PNG as a "data:image/png;base64," URL for the
// page and the bytes themselves for the clipboard.
TransformOutput picture_transform_output(Bytes png);

}  // namespace qm
