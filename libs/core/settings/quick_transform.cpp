#include "core/settings/quick_transform.h"

#include "base/log.h"
#include "base/json/variant.h"
#include "base/json/write.h"

namespace qm {

bool transform_takes_input(TransformId id, TransformInputKind kind) { return catalogue_entry(id).input == kind; }

TransformId quick_transform_fallback(TransformInputKind kind) {
  switch (kind) {
    case TransformInputKind::Image: return TransformId::OcrText;
    case TransformInputKind::Files: return TransformId::PathsFull;
    case TransformInputKind::Text:
    case TransformInputKind::Nothing: break;
  }
  return TransformId::PlainText;
}

TransformId read_quick_transform(const json::Node& value, TransformInputKind kind) {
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
