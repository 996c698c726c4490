#pragma once

#include <optional>
#include <string>

#include "base/json/json_fwd.h"

#include "base/bytes.h"
#include "core/transforms/transform_error.h"

namespace qm {

// The result of applying a transform. Exactly one of `ok` and `error` holds: build it with
// text_output, failed_output or, for a picture, picture_transform_output.
struct TransformOutput {
  bool ok = false;
  std::optional<TransformError> error;
  std::string text;                           // empty for a picture and for a failure
  std::optional<std::string> image_data_url;  // a picture as "data:image/png;base64,…"
  std::optional<Bytes> png;                   // a picture's PNG bytes

  bool operator==(const TransformOutput&) const = default;
};

TransformOutput text_output(std::string text);
TransformOutput failed_output(TransformError error);

// What the page receives: {"ok", "text", "error", "imageDataUrl"} in this order; "error" is the
// failure's name or null; "imageDataUrl" only for a picture. The PNG bytes are never sent.
json::Json serialize_transform_output(const TransformOutput& output);

}  // namespace qm
