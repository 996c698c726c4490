#pragma once

#include "base/json/node.h"
#include "core/transforms/transform_catalogue.h"

namespace qm {

// True when the transform takes clips of this kind as input.
bool transform_takes_input(TransformId id, TransformInputKind kind);

// The quick transform a clip kind falls back to: plainText, ocrText, pathsFull.
TransformId quick_transform_fallback(TransformInputKind kind);

// The quick transform of one clip kind: a transform name (a string, or a one-member object whose
// value is null) whose input is that kind. null gives the fallback silently; anything else that
// does not fit logs "quick transform {} does not suit this kind of clip, using the default".
TransformId read_quick_transform(const json::Node& value, TransformInputKind kind);

}  // namespace qm
