#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace qm {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PictureSize&) const = default;
};

// The width and height from a PNG's header chunks, decoding no pixels and applying no pixel
// limit. A PNG cut off after its header still gives its size; nothing when the signature or the
// header is broken.
std::optional<PictureSize> png_dimensions(ByteView png);

}  // namespace qm
