#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "core/clipboard/content_fingerprint.h"

namespace qm::platform {

// One format a write sets: its id (0 when its registration failed) and the bytes of its block.
struct ClipboardItem {
  std::uint32_t format = 0;
  Bytes data;

  bool operator==(const ClipboardItem&) const = default;
};

// A whole write: the formats in the order they are set, and what the content is, for the
// own-write log.
struct ClipboardWrite {
  std::vector<ClipboardItem> items;
  ContentFingerprint fingerprint;
};

}  // namespace qm::platform
