#include "core/transforms/qr_read.h"

#include <string>

#include "base/utf8.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/qr/qr_symbol_reader.h"

namespace qm {
namespace {

// Luminance (ITU-R BT.601 weights, in thousandths), laid on white by its alpha.
Bytes grey_on_white(const DecodedPicture& picture) {
  Bytes grey(picture.rgba.size() / 4);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint8_t* p = picture.rgba.data() + i * 4;
    const std::uint32_t luminance = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000;
    const std::uint32_t alpha = p[3];
    grey[i] = static_cast<std::uint8_t>((luminance * alpha + (255 - alpha) * 255) / 255);
  }
  return grey;
}

}  // namespace

TransformOutput qr_read(ByteView png) {
  const auto picture = decode_picture_rgba(png);
  if (!picture) return failed_output(TransformError::ImageUnreadable);

  std::string joined;
  bool found = false;
  for (const Bytes& payload : read_qr_payloads(grey_on_white(*picture), picture->width, picture->height)) {
    if (utf8_error(as_text(payload))) continue;
    if (found) joined += "\r\n";
    joined += as_text(payload);
    found = true;
  }
  if (!found) return failed_output(TransformError::NoQrCode);
  return text_output(std::move(joined));
}

}  // namespace qm
