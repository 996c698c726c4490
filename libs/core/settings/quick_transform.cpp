#include "core/settings/quick_transform.h"

#include "base/log.h"
#include "base/json/variant.h"
#include "base/json/write.h"

namespace qm {

bool transform_takes_input(TransformId id, TransformInput kind) { return transform_input(id) == kind; }

TransformId quick_transform_fallback(TransformInput kind) {
  switch (kind) {
    case TransformInput::Image: return TransformId::OcrText;
    case TransformInput::Files: return TransformId::PathsFull;
    case TransformInput::Text:
    case TransformInput::Nothing: break;
  }
  return TransformId::PlainText;
}

TransformId read_quick_transform(const json::Node& value, TransformInput kind) {
  if (value.is_null()) return quick_transform_fallback(kind);
  auto index = json::read_unit_variant(value, transform_names());
  if (index) {
    auto id = static_cast<TransformId>(*index);
    if (transform_takes_input(id, kind)) return id;
  }
  log::get("quillmere_core::settings")
      .warn("quick transform {} does not suit this kind of clip, using the default", json::write_compact(value));
  return quick_transform_fallback(kind);
}

}  // namespace qm
