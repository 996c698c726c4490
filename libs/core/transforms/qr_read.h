#pragma once

#include "base/bytes.h"
#include "core/transforms/transform_output.h"

namespace qm {

// The transform qrRead: the payloads of every QR code in the picture that decodes and holds valid
// UTF-8, in the order the reader finds them, joined with "\r\n". The picture is read in grey laid
// on white, so a code drawn on a transparent background reads. Fails with imageUnreadable when the
// picture does not decode and with noQrCode when no code gives text.
TransformOutput qr_read(ByteView png);

}  // namespace qm
