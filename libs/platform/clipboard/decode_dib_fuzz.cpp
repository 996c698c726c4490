// Feeds any bytes to the clipboard's bitmap reader and checks what must hold for every input:
// nothing crashes or reads past the block; a bitmap that converts gives a PNG of its stated size
// within the pixel limit, and that PNG written back as a bitmap converts to the same pixels.

#include <cstddef>
#include <cstdint>

#include "base/check.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/decoded_picture.h"
#include "platform/clipboard/decode_dib.h"
#include "platform/clipboard/picture_clipboard_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = qm::platform::decode_dib(qm::ByteView(data, size));
  if (!picture) return 0;
  QM_CHECK(picture->width > 0 && picture->height > 0, "a converted bitmap has a zero side");
  QM_CHECK(qm::within_picture_pixel_limit(picture->width, picture->height), "a bitmap beyond the limit was converted");
  const auto pixels = qm::decode_picture_rgba(picture->png);
  QM_CHECK(pixels && pixels->width == picture->width && pixels->height == picture->height,
           "a converted bitmap's PNG does not read back at its size");

  // Keep each run short: the round trip only for small pictures.
  if (std::size_t{picture->width} * picture->height > 4096) return 0;
  const auto again = qm::platform::decode_dib(qm::platform::dibv5_block(pixels->width, pixels->height, pixels->rgba));
  QM_CHECK(again.has_value(), "a written bitmap does not convert");
  QM_CHECK(qm::decode_picture_rgba(again->png) == pixels, "a written bitmap converts to other pixels");
  return 0;
}
