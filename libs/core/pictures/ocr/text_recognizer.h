#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/bytes.h"
#include "core/pictures/ocr/ocr_engine.h"

namespace qm {

// Reads the text in a picture through the platform's recognition: prepares the picture for it,
// joins the lines with "\r\n" and, for pictures less than 120 pixels high, recognises several
// enlargements and votes on the answer. Holds no state of its own; blocks the calling thread for
// the whole recognition, so it never runs on the event-loop thread.
class TextRecognizer {
 public:
  explicit TextRecognizer(const OcrPlatform& platform) : platform_(platform) {}

  std::expected<std::string, OcrFailure> ocr_picture(ByteView png) const;

 private:
  const OcrPlatform& platform_;
};

// One recognition pass: the picture enlarged by `scale` (limited to what fits `max_side`), fitted
// into `max_side` and laid on white, then recognised; the lines joined with "\r\n".
std::expected<std::string, OcrFailure> ocr_picture_pass(OcrEngine& engine, ByteView png, std::uint32_t max_side,
                                                        std::uint32_t scale);

}  // namespace qm
