// Feeds any bytes to the picture readers and checks what must hold for every input: nothing
// crashes or reads out of bounds; a decoded picture has the pixel count its sides give, stays
// within the pixel limit and agrees with the header-only size; and what decodes writes back as a
// PNG that decodes to the same pixels.

#include <cstddef>
#include <cstdint>

#include "base/check.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/png_dimensions.h"
#include "core/pictures/scale_rgba.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::ByteView bytes(data, size);
  const auto size_only = qm::png_dimensions(bytes);
  const auto picture = qm::decode_picture_rgba(bytes);
  if (!picture) return 0;

  QM_CHECK(picture->width > 0 && picture->height > 0, "a decoded picture has a zero side");
  QM_CHECK(qm::within_picture_pixel_limit(picture->width, picture->height), "a picture beyond the limit was decoded");
  QM_CHECK(picture->rgba.size() == std::size_t{picture->width} * picture->height * 4, "the pixel bytes do not match the sides");
  QM_CHECK(size_only && size_only->width == picture->width && size_only->height == picture->height,
           "the header-only size differs from the decoded one");

  // Keep each run short: the round trip only for small pictures.
  if (std::size_t{picture->width} * picture->height > 4096) return 0;
  const auto written = qm::encode_png(picture->width, picture->height, picture->rgba);
  QM_CHECK(written.has_value(), "a decoded picture cannot be written");
  const auto again = qm::decode_picture_rgba(*written);
  QM_CHECK(again && *again == *picture, "a written picture reads back differently");
  const auto shrunk = qm::scale_rgba(picture->rgba, picture->width, picture->height, 1 + picture->width / 2, 1 + picture->height / 3);
  QM_CHECK(shrunk.size() == std::size_t{1 + picture->width / 2} * (1 + picture->height / 3) * 4, "a shrunk picture has the wrong size");
  return 0;
}
