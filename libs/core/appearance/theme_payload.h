#pragma once

#include <cstdint>

#include "base/json/json_fwd.h"

#include "core/appearance/accent_palette.h"
#include "core/appearance/theme_readers.h"
#include "core/settings/app_settings.h"

namespace qm {

// The system backdrop a window shows.
enum class Backdrop : std::uint8_t { Acrylic, Mica, None };

// What one window's page is told about its theme.
struct ThemePayload {
  AccentPalette palette;
  bool dark = false;
  bool windows_border = false;  // Windows draws the window's border itself
  Backdrop backdrop = Backdrop::None;
  bool operator==(const ThemePayload&) const = default;
};

// Windows draws the border of its windows itself from this build on.
inline constexpr std::uint32_t kWindowsBorderBuild = 22000;

bool resolve_dark(ThemeChoice theme, const ThemeReaders& windows);
AccentPalette resolve_palette(const AccentChoice& accent, const ThemeReaders& windows);
bool windows_draws_border(const ThemeReaders& windows);

// {"dark", "accent": {"light", "dark", "markTop"}, "backdrop", "windowsBorder"} in this order.
json::Json serialize_theme(const ThemePayload& payload);

}  // namespace qm
