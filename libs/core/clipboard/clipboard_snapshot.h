#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/clipboard/app_facts.h"
#include "core/store/clips/rich_parts.h"

namespace qm {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// A picture from the clipboard, always as PNG.
struct ClipboardPicture {
  std::string format = "PNG";
  Bytes png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ClipboardPicture&) const = default;
};

// One read of the clipboard. All text is UTF-8.
struct ClipboardSnapshot {
  std::vector<std::string> formats;  // every format's name, in enumeration order
  std::optional<std::string> text;   // never empty when present
  std::optional<std::vector<std::string>> files;  // never an empty list when present
  std::optional<ClipboardPicture> picture;
  std::optional<AppFacts> source_app;
  std::optional<RichParts> rich;  // only with text, and only when one of its parts is present
  UtcTime captured_at{};
  std::uint32_t sequence = 0;
  bool own_write = false;
  bool history_allowed = true;
  bool cloud_allowed = true;

  bool operator==(const ClipboardSnapshot&) const = default;
};

}  // namespace qm
