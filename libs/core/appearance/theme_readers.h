#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/settings/hex_colour.h"

namespace qm {

// Windows' own appearance, read afresh on every call. An unset reader counts as Windows
// reporting nothing: light apps, no accent colour, build 0.
struct ThemeReaders {
  std::function<bool()> apps_use_light;
  std::function<std::optional<Rgb>()> accent_color;
  std::function<std::uint32_t()> windows_build;
};

}  // namespace qm
