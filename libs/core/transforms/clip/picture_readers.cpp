#include "core/transforms/clip/picture_readers.h"

#include "core/pictures/ocr/text_recognizer.h"
#include "core/transforms/qr_read.h"

namespace qm {

PictureReaders picture_readers_without_recognition() {
  return {
      [](ByteView) -> std::expected<std::string, TransformError> {
        return std::unexpected(TransformError::OcrUnavailable);
      },
      qr_read,
  };
}

PictureReaders picture_readers(TextRecognizer recognizer) {
  return {
      [recognizer](ByteView png) -> std::expected<std::string, TransformError> {
        auto text = recognizer.ocr_picture(png);
        if (text) return std::move(*text);
        if (text.error() == OcrFailure::Unavailable) return std::unexpected(TransformError::OcrUnavailable);
        return std::unexpected(TransformError::ImageUnreadable);
      },
      qr_read,
  };
}

}  // namespace qm
