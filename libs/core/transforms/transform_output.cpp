#include "core/transforms/transform_output.h"

#include <nlohmann/json.hpp>

namespace qm {

TransformOutput text_output(std::string text) {
  TransformOutput out;
  out.ok = true;
  out.text = std::move(text);
  return out;
}

TransformOutput failed_output(TransformError error) {
  TransformOutput out;
  out.error = error;
  return out;
}

nlohmann::ordered_json serialize_transform_output(const TransformOutput& output) {
  nlohmann::ordered_json json{{"ok", output.ok}, {"text", output.text}, {"error", nullptr}};
  if (output.error) json["error"] = transform_error_name(*output.error);
  if (output.image_data_url) json["imageDataUrl"] = *output.image_data_url;
  return json;
}

}  // namespace qm
