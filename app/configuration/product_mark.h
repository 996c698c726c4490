#pragma once

#include "base/bytes.h"

namespace qm::app {

// The product mark in its blue gradient as a square RGBA picture of `size` pixels a side, rows top
// to bottom, straight alpha. The default window icon is the 16-pixel form (1024 bytes).
Bytes render_product_mark(int size);

}  // namespace qm::app
