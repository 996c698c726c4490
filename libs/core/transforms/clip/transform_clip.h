#pragma once

#include "core/transforms/clip/picture_readers.h"
#include "core/transforms/clip/transform_input.h"
#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm {

// Applies a transform to a clip's content after checking that it is the kind the transform takes
// (notText, notImage, notFiles otherwise): text goes to transform_apply, newGuid runs whatever the
// input, pictures go to the readers, file lists to the path transforms. Every failure is an
// output with ok false. Keeps no state; blocks while text recognition runs, so never on the
// event-loop thread.
TransformOutput transform_clip(TransformId id, const TransformInput& input, const PictureReaders& readers);

}  // namespace qm
