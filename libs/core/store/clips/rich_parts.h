#pragma once

#include <optional>

#include "base/bytes.h"

namespace qm {

// The RTF and HTML renderings of a text clip, each as its UTF-8 bytes; either may be absent.
struct RichParts {
  std::optional<Bytes> rtf;
  std::optional<Bytes> html;

  bool empty() const { return !rtf && !html; }
  bool operator==(const RichParts&) const = default;
};

}  // namespace qm
