#pragma once

#include <expected>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"
#include "core/clipboard/content_fingerprint.h"
#include "platform/clipboard/clipboard_item.h"

namespace qm::os {
class Clipboard;
}

namespace qm::platform {

struct PictureItems {
  std::vector<ClipboardItem> items;  // "PNG" with the bytes as given, then CF_DIBV5
  ContentFingerprint fingerprint;    // of the decoded pixels
};

// The two formats a picture is written as: the PNG unchanged and a 32-bit bottom-up BI_BITFIELDS
// CF_DIBV5 of its pixels. `Other` "PNG could not be decoded: {}" for bytes that do not decode or a
// picture of more than 64,000,000 pixels, before any pixel memory is taken for it.
std::expected<PictureItems, PlatformError> picture_clipboard_items(os::Clipboard& clipboard, ByteView png);

// The CF_DIBV5 block of straight RGBA pixels (rows top to bottom): the 124-byte header, then the
// rows from the last to the first as blue, green, red, alpha.
Bytes dibv5_block(std::uint32_t width, std::uint32_t height, ByteView rgba);

}  // namespace qm::platform
