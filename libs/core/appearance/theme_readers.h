#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/settings/hex_colour.h"

namespace qm {

// Windows' own appearance, read afresh on every call. An unset reader counts as Windows
// reporting nothing: light apps, no accent colour, build 0, no accent on borders.
struct ThemeReaders {
  std::function<bool()> apps_use_light;
  std::function<std::optional<Rgb>()> accent_color;
  std::function<std::uint32_t()> windows_build;
  std::function<bool()> color_prevalence;  // title bars and borders show the accent

  std::uint32_t build() const { return windows_build ? windows_build() : 0; }
  bool accent_on_borders() const { return color_prevalence && color_prevalence(); }
};

}  // namespace qm
