#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace qm {

// The payload bytes of every QR code symbol found in an 8-bit grey picture (rows top to bottom)
// that decodes with its error correction, in the order the reader reports them; the bytes are
// the symbol's own, with no character set applied.
std::vector<Bytes> read_qr_payloads(ByteView grey, std::uint32_t width, std::uint32_t height);

}  // namespace qm
