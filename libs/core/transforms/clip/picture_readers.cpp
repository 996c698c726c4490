#include "core/transforms/clip/picture_readers.h"

namespace qm {

PictureReaders unlinked_picture_readers() {
  return {
      [](ByteView) -> std::expected<std::string, TransformError> {
        return std::unexpected(TransformError::OcrUnavailable);
      },
      [](ByteView) { return failed_output(TransformError::NoQrCode); },
  };
}

}  // namespace qm
