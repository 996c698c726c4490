#include "core/view/transform_takes_kind.h"

#include "core/transforms/transform_catalogue.h"

namespace qm {

bool transform_takes_kind(TransformId transform, ClipKind kind) {
  switch (catalogue_entry(transform).input) {
    case TransformInputKind::Text: return kind == ClipKind::Text;
    case TransformInputKind::Image: return kind == ClipKind::Image;
    case TransformInputKind::Files: return kind == ClipKind::Files;
    case TransformInputKind::Nothing: return false;
  }
  return false;
}

}  // namespace qm
