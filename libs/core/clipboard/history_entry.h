#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/store/clips/rich_parts.h"

namespace qm {

// One entry of the system's clipboard history as the program keeps it.
struct HistoryEntry {
  std::string id;
  std::optional<std::string> text;
  std::optional<Bytes> picture;  // PNG, only for entries without usable text
  std::optional<RichParts> rich;  // only with text and at least one of its parts
  UtcTime copied_at{};

  bool operator==(const HistoryEntry&) const = default;
};

}  // namespace qm
