#include "core/transforms/clip/transformer.h"

#include "core/transforms/clip/transform_clip.h"
#include "core/transforms/text/transform_apply.h"

namespace qm {

TransformOutput Transformer::transform_clip(TransformId id, const TransformInput& input) const {
  return qm::transform_clip(id, input, pictures);
}

TransformOutput Transformer::transform_apply(TransformId id, std::string_view text) const {
  return qm::transform_apply(id, text);
}

TransformOutput Transformer::transform_apply_to_utf8(TransformId id, std::string_view utf8_text) const {
  return qm::transform_apply_to_utf8(id, utf8_text);
}

}  // namespace qm
