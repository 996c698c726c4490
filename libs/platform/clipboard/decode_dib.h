#pragma once

#include <expected>
#include <string>

#include "base/bytes.h"
#include "core/clipboard/clipboard_snapshot.h"

namespace qm::platform {

// A CF_DIB or CF_DIBV5 block (header of 40 bytes or longer, optional colour table and masks,
// rows) as a PNG picture: 24-bit and 32-bit, BI_RGB and BI_BITFIELDS, rows either way up, at most
// 64,000,000 pixels. A 32-bit BI_RGB bitmap whose alpha bytes are all 0 carries no alpha and
// comes out opaque. Errors: the texts of the checks, never a read past the block.
std::expected<ClipboardPicture, std::string> decode_dib(ByteView dib);

}  // namespace qm::platform
