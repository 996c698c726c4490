#include "core/transforms/picture_transform_output.h"

#include <string>

#include "base/base64.h"

namespace qm {

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

TransformOutput picture_transform_output(Bytes png) {
  TransformOutput out;
  out.ok = true;
  out.image_data_url = std::string(kPngDataUrlPrefix) + base64_encode(png);
  out.png = std::move(png);
  return out;
}

}  // namespace qm
