#pragma once

#include <cstdint>
#include <string>

#include "core/settings/hex_colour.h"

namespace qm {

// A colour in the polar form of OKLab: lightness 0..1, chroma >= 0, hue in degrees 0..360.
struct Oklch {
  double lightness = 0;
  double chroma = 0;
  double hue = 0;
};

// One appearance's accent: the colours as "#rrggbb", the text colour on the accent, and the tint
// as a CSS rgba() text.
struct AccentVariant {
  std::string accent;
  std::string accent_hover;
  std::string accent_press;
  std::string on_accent;
  std::string accent_tint;
  bool operator==(const AccentVariant&) const = default;
};

// The accents of the light and the dark appearance, and the top colour of the product mark's
// gradient (whose bottom is the light accent).
struct AccentPalette {
  AccentVariant light;
  AccentVariant dark;
  std::string mark_top;
  bool operator==(const AccentPalette&) const = default;
};

Oklch oklch_from_rgb(Rgb colour);
// Colours outside sRGB are brought in by lowering the chroma; lightness and hue stay.
Rgb rgb_from_oklch(double lightness, double chroma, double hue);

// Derives both appearances from one colour, moving the lightness until the accent is legible
// against the windows' own backgrounds.
AccentPalette accent_palette(Rgb colour);
// The product's own accent, fixed rather than derived.
AccentPalette product_palette();
AccentVariant accent_variant(Rgb accent, Rgb hover, Rgb press, bool dark);

// The system's own border colour (DWMWA_COLOR_DEFAULT).
inline constexpr std::uint32_t kDefaultBorderColour = 0xFFFFFFFF;

// A window's border as a Windows colour value (red | green << 8 | blue << 16): the accent of the
// appearance in force while the window has the focus and Windows shows the accent on borders,
// else the system's default. An accent text that is no colour counts as the product's accent.
std::uint32_t accent_border_colour(bool focused, bool accent_on_borders, const AccentPalette& palette, bool dark);

}  // namespace qm
