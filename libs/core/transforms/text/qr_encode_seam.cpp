#include "core/transforms/text/qr_encode_seam.h"

#include "core/pictures/qr/qr_encode_png.h"
#include "core/transforms/picture_transform_output.h"

namespace qm {

TransformOutput qr_encode_output(std::string_view text) {
  auto png = qr_encode_png(text);
  if (!png) return failed_output(TransformError::QrTooLong);
  return picture_transform_output(std::move(*png));
}

}  // namespace qm
