// Feeds any bytes to the icon check and checks what must hold for every input: nothing crashes
// or reads out of bounds, and what it takes as an icon is of the kind its first bytes announce.

#include <cstddef>
#include <cstdint>

#include "base/check.h"
#include "core/icons/image_mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::ByteView bytes(data, size);
  const auto mime = qm::icon_picture_mime(bytes);
  if (mime) QM_CHECK(qm::sniff_image_mime(bytes) == mime, "an icon of another kind than its first bytes say");
  return 0;
}
