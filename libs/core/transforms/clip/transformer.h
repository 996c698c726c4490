#pragma once

#include <string_view>

#include "core/transforms/clip/picture_readers.h"
#include "core/transforms/clip/transform_input.h"
#include "core/transforms/transform_names.h"
#include "core/transforms/transform_output.h"

namespace qm {

// The transform service the application state holds for the program's life and every thread
// shares: it owns the picture readers (the text recognition among them). Both operations block,
// so commands call them on blocking-pool threads.
struct Transformer {
  PictureReaders pictures = picture_readers_without_recognition();

  TransformOutput transform_clip(TransformId id, const TransformInput& input) const;
  TransformOutput transform_apply(TransformId id, std::string_view text) const;
  // transform_apply for a text already known to be valid UTF-8.
  TransformOutput transform_apply_to_utf8(TransformId id, std::string_view utf8_text) const;
};

}  // namespace qm
