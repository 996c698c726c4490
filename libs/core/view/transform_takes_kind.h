#pragma once

#include "core/store/db/clip_kind.h"
#include "core/transforms/transform_names.h"

namespace qm {

// Whether the transform takes content of this kind as its input; one that takes nothing takes no
// clip.
bool transform_takes_kind(TransformId transform, ClipKind kind);

}  // namespace qm
