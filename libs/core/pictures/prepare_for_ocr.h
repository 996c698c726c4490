#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace qm {

// PNG bytes of the picture fitted into a square of `max_side` pixels (shrunk by area averaging
// when larger, keeping its proportions, no side below 1) and laid on white, so it holds no
// transparency. Nothing when the picture cannot be decoded, `max_side` is 0 or encoding fails.
std::optional<Bytes> prepare_for_ocr(ByteView png, std::uint32_t max_side);

}  // namespace qm
