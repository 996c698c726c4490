#pragma once

#include <expected>
#include <functional>
#include <string>

#include "base/bytes.h"
#include "core/transforms/transform_output.h"

namespace qm {

class TextRecognizer;

// What transform_clip hands pictures to. Start-up wires text recognition to the platform's
// (picture_readers); QR codes are read by the picture library.
struct PictureReaders {
  // The text recognised in a PNG picture, lines joined with "\r\n", or ocrUnavailable or
  // imageUnreadable. Blocks while recognition runs.
  std::function<std::expected<std::string, TransformError>(ByteView png)> recognise_text;
  // qrRead of a PNG picture: the payloads of its QR codes, or imageUnreadable or noQrCode.
  std::function<TransformOutput(ByteView png)> read_qr_codes;
};

// The readers while no text recognition is wired in: every picture's text answers
// ocrUnavailable; QR codes are read.
PictureReaders picture_readers_without_recognition();

// The readers over the platform's text recognition: its Unavailable becomes ocrUnavailable, its
// Unreadable and Failed become imageUnreadable. The recogniser's platform must outlive them.
PictureReaders picture_readers(TextRecognizer recognizer);

}  // namespace qm
