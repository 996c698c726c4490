#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/bytes.h"
#include "core/transforms/transform_output.h"

namespace qm {

// What transform_clip hands pictures to. Start-up wires them to the platform's text recognition
// (the TextRecognizer's ocr_picture, its Unavailable as ocrUnavailable and Unreadable or Failed
// as imageUnreadable) and to the picture library's QR reading.
struct PictureReaders {
  // The text recognised in a PNG picture, lines joined with "\r\n", or ocrUnavailable or
  // imageUnreadable. Blocks while recognition runs.
  std::function<std::expected<std::string, TransformError>(ByteView png)> recognise_text;
  // qrRead of a PNG picture: the payloads of its QR codes, or imageUnreadable or noQrCode.
  std::function<TransformOutput(ByteView png)> read_qr_codes;
};

// The readers while no recogniser and no QR reader are linked in: every picture answers
// ocrUnavailable and noQrCode.
PictureReaders unlinked_picture_readers();

}  // namespace qm
